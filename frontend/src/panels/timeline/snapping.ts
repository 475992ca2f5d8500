import type { DragMode, EventTimes } from './timelineMath';
import { MIN_EVENT_DURATION_MS } from './timelineMath';

// Where a dragged edge lands: on another block's edge or the playhead when it
// comes within a few pixels of one, and always on a frame of the video, so
// that a drag never leaves times such as 00:00:06.996 behind.

/** How close, in pixels, an edge must come to a target to stick to it. */
export const SNAP_DISTANCE_PX = 8;

export interface SnapTargets {
  /** Times other blocks' edges and the playhead sit at, in ms. */
  times: number[];
  /** The length of one frame of the video, in ms (0: no frame grid). */
  frameMs: number;
  /** The largest distance, in ms, at which an edge sticks to a target. */
  distanceMs: number;
}

/** The nearest target within reach of `time`, or null. */
function nearestTarget(time: number, targets: SnapTargets): number | null {
  let best: number | null = null;
  for (const target of targets.times) {
    const distance = Math.abs(target - time);
    if (distance <= targets.distanceMs && (best === null || distance < Math.abs(best - time))) {
      best = target;
    }
  }
  return best;
}

/** A time on the frame grid (whole milliseconds). */
export function onFrame(time: number, frameMs: number): number {
  if (frameMs <= 0) {
    return Math.round(time);
  }
  return Math.round(Math.round(time / frameMs) * frameMs);
}

/** Where an edge lands: a target within reach, else the nearest frame. */
function landing(time: number, targets: SnapTargets): number {
  return nearestTarget(time, targets) ?? onFrame(time, targets.frameMs);
}

/**
 * The times of a drag once snapped. A moved block keeps its length and lands
 * with whichever edge is nearer a target; a resized block moves only the
 * dragged edge, never closer than the shortest event to the other one.
 */
export function snapTimes(times: EventTimes, mode: DragMode, targets: SnapTargets): EventTimes {
  switch (mode) {
    case 'move': {
      const length = times.end - times.start;
      const byStart = nearestTarget(times.start, targets);
      const byEnd = nearestTarget(times.end, targets);
      let start: number;
      if (
        byStart !== null &&
        (byEnd === null || Math.abs(byStart - times.start) <= Math.abs(byEnd - times.end))
      ) {
        start = byStart;
      } else if (byEnd !== null) {
        start = byEnd - length;
      } else {
        start = onFrame(times.start, targets.frameMs);
      }
      start = Math.max(0, start);
      return { start, end: start + length };
    }
    case 'resize-start': {
      const start = Math.max(0, landing(times.start, targets));
      return { start: Math.min(start, times.end - MIN_EVENT_DURATION_MS), end: times.end };
    }
    case 'resize-end': {
      const end = landing(times.end, targets);
      return { start: times.start, end: Math.max(end, times.start + MIN_EVENT_DURATION_MS) };
    }
  }
}
