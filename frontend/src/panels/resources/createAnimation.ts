import { CreateImageAnimationResource } from '../../bridge/backend';
import { ImageAnimationData, LinearAnimationData } from '../../models/session';

/** Builds the animation document and asks the backend to create the resource. */
export async function createAnimation(
  name: string,
  type: string,
  selectedIds: string[],
): Promise<void> {
  const data = new ImageAnimationData({ type });
  if (type === 'linear') {
    data.linear = new LinearAnimationData({ resourceIds: [...selectedIds] });
  }
  await CreateImageAnimationResource(name.trim(), data);
}
