import './resourceThumbnail.css';
import { GetResourceThumbnail } from '../../bridge/backend';
import type { Resource } from '../../models/session';
import { usePngUrl } from '../preview/usePngUrl';
import { resourceIcon } from './resourceDetails';

/**
 * A small picture of an image resource (an animation: its first picture; a
 * video clip: its frame from a tenth in); the type's icon otherwise.
 */
export function ResourceThumbnail({ resource }: { resource: Resource }) {
  const pictured = ['image', 'imageAnimation', 'video'].includes(resource.type);
  const url = usePngUrl(
    pictured ? resource.id : null,
    () => GetResourceThumbnail(resource.id),
    `resource ${resource.id}`,
  );
  if (url === null) {
    return (
      <span className="resource-icon" aria-hidden="true">
        {resourceIcon(resource.type)}
      </span>
    );
  }
  return <img className="resource-thumbnail" src={url} alt="" data-testid="resource-thumbnail" />;
}
