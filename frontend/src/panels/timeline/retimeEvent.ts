import { Event, ImageResource } from '../../models/timeline';
import { millisecondsToTime, timeToMilliseconds } from '../../utils/time';
import { clipSettingsOf, videoDataOf } from './clipEdits';
import type { DragMode, EventTimes } from './timelineMath';
import { timedMember } from './timelineMath';

// An event given new times as a whole. Moving it carries every time inside it
// along (the start of each picture or animation of an image event, the voiced
// audio and the provisional times of a speech line), so that it plays as
// before, only later or earlier. Dragging an edge keeps the inner times where
// they are and clips what falls outside the new span; a clip cut at its head
// starts that much further into its footage.

function copyOf(event: Event): Event {
  return Event.createFrom(JSON.parse(JSON.stringify(event)) as unknown);
}

/** A time text moved by `delta` ms, never before 0; an unreadable text stays as it is. */
function shifted(text: string | undefined, delta: number): string | undefined {
  if (text === undefined || text === '') {
    return text;
  }
  try {
    return millisecondsToTime(Math.max(0, timeToMilliseconds(text) + delta));
  } catch {
    return text;
  }
}

function startOf(entry: ImageResource): number {
  try {
    return timeToMilliseconds(entry.startTime);
  } catch {
    return Number.NaN;
  }
}

/**
 * The entry made to start at `start`. A clip keeps showing the frames it
 * showed, as trimming the head of a clip does: where it starts in the clip
 * moves as far as its start did, never before the clip's beginning.
 */
function startingAt(entry: ImageResource, start: number): ImageResource {
  const moved = ImageResource.createFrom({ ...entry, startTime: millisecondsToTime(start) });
  if (entry.type === 'video') {
    const settings = clipSettingsOf(entry);
    const trimStartMs = Math.max(0, settings.trimStartMs + start - startOf(entry));
    moved.video = videoDataOf({ ...settings, trimStartMs });
  }
  return moved;
}

/**
 * The pictures of an image event whose span became `times` (it was `before`):
 * what showed at the later of the two starts shows from the new start; what
 * fell before it or at or after the new end is left out.
 */
function clippedEntries(
  entries: ImageResource[],
  before: EventTimes,
  times: EventTimes,
): ImageResource[] {
  const anchor = Math.max(before.start, times.start);
  const startMoved = times.start !== before.start;
  // The entry on show at the anchor: the latest that starts by then.
  let shown: ImageResource | undefined;
  for (const entry of entries) {
    const start = startOf(entry);
    if (start <= anchor && (shown === undefined || start >= startOf(shown))) {
      shown = entry;
    }
  }
  const kept: ImageResource[] = [];
  for (const entry of entries) {
    const start = startOf(entry);
    if (Number.isNaN(start)) {
      kept.push(entry);
    } else if (entry === shown) {
      kept.push(startMoved ? startingAt(entry, times.start) : entry);
    } else if (start > anchor && start < times.end) {
      kept.push(entry);
    }
  }
  return kept;
}

/** The event moved by `delta` milliseconds, everything inside it with it. */
export function moveEvent(event: Event, delta: number): Event {
  const copy = copyOf(event);
  const whole = Math.round(delta);
  const move = (member: { startTime: string; endTime: string } | undefined) => {
    if (member !== undefined) {
      member.startTime = shifted(member.startTime, whole) ?? member.startTime;
      member.endTime = shifted(member.endTime, whole) ?? member.endTime;
    }
  };
  switch (copy.type) {
    case 'image':
      move(copy.image);
      for (const entry of copy.image?.resources ?? []) {
        entry.startTime = shifted(entry.startTime, whole) ?? entry.startTime;
      }
      break;
    case 'text2speech':
      move(copy.text2speech);
      move(copy.text2speech?.audio);
      break;
    case 'audio':
      move(copy.audio);
      break;
    case 'text':
      move(copy.text);
      break;
  }
  return copy;
}

/** The event with its edges at `times` (it was `before`), inner times kept and clipped. */
export function resizeEvent(event: Event, before: EventTimes, times: EventTimes): Event {
  const copy = copyOf(event);
  const member = timedMember(copy);
  if (member === undefined) {
    return copy;
  }
  member.startTime = millisecondsToTime(times.start);
  member.endTime = millisecondsToTime(times.end);
  if (copy.type === 'image' && copy.image !== undefined) {
    copy.image.resources = clippedEntries(copy.image.resources ?? [], before, times);
  }
  return copy;
}

/** The event after a drag of `mode` from `before` to `times`. */
export function retimeEvent(
  event: Event,
  mode: DragMode,
  before: EventTimes,
  times: EventTimes,
): Event {
  return mode === 'move'
    ? moveEvent(event, times.start - before.start)
    : resizeEvent(event, before, times);
}
