import { Event, VideoEventData } from '../../models/timeline';
import type { ImageResource } from '../../models/timeline';
import { millisecondsToTime, timeToMilliseconds } from '../../utils/time';

// Changing how a clip entry of an image event plays: where in the clip it
// starts, how loud it is and whether it loops. Always on a copy; a member at
// its default (start 0, full volume, no loop) is left out, and so is the
// whole `video` member once nothing is set, so the document keeps the bytes
// it had before.

/** How a clip entry plays, as the form shows it. */
export interface ClipSettings {
  trimStartMs: number;
  /** 0 (muted) to 1. */
  volume: number;
  loop: boolean;
}

/** Where in the clip an entry starts, in ms; 0 when unset or unreadable. */
export function trimStartOf(entry: ImageResource): number {
  const text = entry.video?.trimStart;
  if (text === undefined || text === '') {
    return 0;
  }
  try {
    return timeToMilliseconds(text);
  } catch {
    return 0;
  }
}

export function clipSettingsOf(entry: ImageResource): ClipSettings {
  return {
    trimStartMs: trimStartOf(entry),
    volume: entry.video?.volume ?? 1,
    loop: entry.video?.loop ?? false,
  };
}

/** The `video` member for these settings, or undefined when all are defaults. */
export function videoDataOf(settings: ClipSettings): VideoEventData | undefined {
  const data = VideoEventData.createFrom({});
  const trim = Math.max(0, Math.round(settings.trimStartMs));
  if (trim > 0) {
    data.trimStart = millisecondsToTime(trim);
  }
  const volume = Math.min(1, Math.max(0, settings.volume));
  if (volume !== 1) {
    data.volume = volume;
  }
  if (settings.loop) {
    data.loop = true;
  }
  const empty = data.trimStart === undefined && data.volume === undefined && !data.loop;
  return empty ? undefined : data;
}

function copyOf(event: Event): Event {
  return Event.createFrom(JSON.parse(JSON.stringify(event)) as unknown);
}

/** A copy of the image event with the clip entry `index` set to play as `settings`. */
export function withClipSettings(event: Event, index: number, settings: ClipSettings): Event {
  const copy = copyOf(event);
  const entry: ImageResource | undefined = copy.image?.resources?.[index];
  if (entry?.type === 'video') {
    entry.video = videoDataOf(settings);
  }
  return copy;
}

/** The clip entries of an event with their places in its list. */
export function clipEntries(event: Event): { entry: ImageResource; index: number }[] {
  if (event.type !== 'image') {
    return [];
  }
  return (event.image?.resources ?? [])
    .map((entry, index) => ({ entry, index }))
    .filter(({ entry }) => entry.type === 'video');
}
