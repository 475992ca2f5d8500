import type { Translate, TranslationKey } from '../i18n/i18n';
import { timeToMilliseconds } from './time';

// The transitions of the timeline as the interface shows them: their kinds,
// how they are named, and how long they are drawn once they are fitted into
// their event (as the frame calculator fits them).

/** Which part of an event a transition belongs to. */
export type TransitionSide = 'in' | 'out' | 'change';

const SIDES = ['left', 'right', 'up', 'down'] as const;
const MOVES = [...SIDES.map((side) => `slide-${side}`), ...SIDES.map((side) => `wipe-${side}`)];

/** The kinds each side accepts, in the order a list offers them. */
export const TRANSITION_TYPES: Record<TransitionSide, readonly string[]> = {
  in: ['fade', ...MOVES, 'zoom'],
  out: ['fade', ...MOVES, 'zoom'],
  change: ['crossfade', ...MOVES],
};

/** A transition's kind in words ("fade-in", "crossfade", "slide out to the left"). */
export function transitionName(side: TransitionSide, type: string, t: Translate): string {
  if (!TRANSITION_TYPES[side].includes(type)) {
    return t('transitions.unknown', { type });
  }
  return t(`transitions.${side}.${type.replace('-', '_')}` as TranslationKey);
}

/** Milliseconds of a duration text; 0 when it cannot be read. */
export function durationMilliseconds(text: string | undefined): number {
  if (text === undefined) {
    return 0;
  }
  try {
    return timeToMilliseconds(text);
  } catch {
    return 0;
  }
}

/** A duration text in seconds ("0.5 s", "0.5秒"). */
export function durationText(text: string | undefined, t: Translate): string {
  return t('changes.seconds', { seconds: durationMilliseconds(text) / 1000 });
}

/**
 * The lengths an event's "in" and "out" are drawn with: together they never
 * last longer than the event, both shortened in proportion when they would.
 */
export function fittedInOut(
  inMs: number,
  outMs: number,
  eventMs: number,
): { in: number; out: number; shortened: boolean } {
  const length = Math.max(0, eventMs);
  if (inMs + outMs <= length) {
    return { in: inMs, out: outMs, shortened: false };
  }
  const fit = length / (inMs + outMs);
  return { in: inMs * fit, out: outMs * fit, shortened: true };
}

/** A change between two pictures of an image event, as it is drawn. */
export interface EntryChange {
  /** The place of the incoming entry in the event's list. */
  index: number;
  type: string;
  /** The incoming entry's start, in milliseconds of the video. */
  at: number;
  /** Half the drawn length: the change runs from at − half to at + half. */
  half: number;
  shortened: boolean;
}

export interface EntryLike {
  startTime: string;
  transition?: { type: string; duration: string };
}

/**
 * The entries of an image event in the order they are shown, with their
 * places in the list and their starts: by start time, of equal starts only
 * the first listed (the others never show).
 */
export function shownEntries<T extends EntryLike>(
  entries: readonly T[],
): { entry: T; index: number; at: number }[] {
  return entries
    .map((entry, index) => ({ entry, index, at: durationMilliseconds(entry.startTime) }))
    .sort((a, b) => a.at - b.at || a.index - b.index)
    .filter((item, position, list) => position === 0 || list[position - 1].at !== item.at);
}

/**
 * The changes between the pictures of an image event from `start` to `end`
 * (milliseconds): each centred on its entry's start and taking at most half of
 * the time either picture shows, so that two never overlap. Entries are shown
 * by start time, of equal starts only the first listed; the first shown entry
 * has nothing to change from. A change with no room at all has a half of 0.
 */
export function entryChanges(
  entries: readonly EntryLike[],
  start: number,
  end: number,
): EntryChange[] {
  const shown = shownEntries(entries);
  const changes: EntryChange[] = [];
  shown.forEach((item, k) => {
    const transition = item.entry.transition;
    if (k === 0 || transition === undefined || !TRANSITION_TYPES.change.includes(transition.type)) {
      return;
    }
    const wanted = durationMilliseconds(transition.duration) / 2;
    const before = item.at - Math.max(shown[k - 1].at, start);
    const after = (k + 1 < shown.length ? Math.min(shown[k + 1].at, end) : end) - item.at;
    const half = Math.max(0, Math.min(wanted, before / 2, after / 2));
    changes.push({
      index: item.index,
      type: transition.type,
      at: item.at,
      half,
      shortened: half < wanted,
    });
  });
  return changes;
}
