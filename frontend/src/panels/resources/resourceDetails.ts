import type { Resource } from '../../models/session';
import type { Translate, TranslationKey } from '../../i18n/i18n';
import { formatDuration } from '../../utils/duration';

const ICONS: Record<string, string> = {
  image: '\u{1F5BC}\u{FE0F}',
  audio: '\u{1F3B5}',
  video: '\u{1F3AC}',
  imageAnimation: '\u{1F39E}\u{FE0F}',
};

const TYPE_NAMES: Record<string, TranslationKey> = {
  image: 'texts.resource_types.image',
  audio: 'texts.resource_types.audio',
  video: 'texts.resource_types.video',
  imageAnimation: 'texts.resource_types.imageAnimation',
};

/** A resource type in words of the interface language; an unknown type as it is stored. */
export function resourceTypeName(type: string, t: Translate): string {
  const key = TYPE_NAMES[type];
  return key === undefined ? type : t(key);
}

/** The icon of a resource type. */
export function resourceIcon(type: string): string {
  return ICONS[type] ?? '\u{1F4C4}';
}

/** "3枚, Linear" / "3 images, Linear": the image count and kind of an image animation. */
export function animationDetail(resource: Resource, t: Translate): string {
  const animation = resource.imageAnimation;
  const linearCount = animation?.linear?.resourceIds?.length ?? 0;
  const count = linearCount > 0 ? linearCount : (animation?.timeline?.items?.length ?? 0);
  return t(
    animation?.linear ? 'texts.animation_detail_linear' : 'texts.animation_detail_timeline',
    {
      count,
    },
  );
}

/** The details line of a resource, or null when it has none. */
export function resourceDetails(resource: Resource, t: Translate): string | null {
  if (resource.type === 'image' && resource.image?.meta) {
    const { width, height } = resource.image.meta;
    return `${t('resources.image_dimensions')}: ${width} × ${height}`;
  }
  if (resource.type === 'audio' && resource.audio?.meta) {
    return `${t('resources.audio_duration')}: ${formatDuration(resource.audio.meta.duration)}`;
  }
  if (resource.type === 'video' && resource.video?.meta) {
    const { width, height, duration } = resource.video.meta;
    return `${t('resources.audio_duration')}: ${formatDuration(duration)} · ${width} × ${height}`;
  }
  if (resource.type === 'imageAnimation' && resource.imageAnimation) {
    return `${t('resources.audio_duration')}: ${animationDetail(resource, t)}`;
  }
  return null;
}
