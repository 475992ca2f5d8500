import type { Event } from '../../models/timeline';
import type { TimelineData } from '../../models/timeline';
import type { Translate } from '../../i18n/i18n';
import { timeToMilliseconds } from '../../utils/time';

// The figures of the timeline editor: event times, the time range, the
// initial scale, the ruler marks and dragging.

// The ruler: mark labels on top, the playhead's head below them.
export const RULER_HEIGHT = 28;
export const TRACK_HEIGHT = 36;
export const BLOCK_HEIGHT = 30;
export const BLOCK_TOP = 3;
export const HANDLE_WIDTH = 8;
export const MIN_RANGE_MS = 10_000;
export const DEFAULT_RANGE: TimeRange = { start: 0, end: 60_000 };
export const INITIAL_FILL = 0.9;
export const BASE_SCALE = 50;
export const ZOOM_IN = 1.1;
export const ZOOM_OUT = 0.9;
export const ZOOM_LIMITS = { min: 0.1, max: 10 };
export const MIN_MARK_SPACING_PX = 80;
export const MARK_INTERVALS_MS = [
  1_000, 5_000, 10_000, 30_000, 60_000, 300_000, 600_000, 1_800_000, 3_600_000, 18_000_000,
  36_000_000,
];
export const MIN_EVENT_DURATION_MS = 100;
// The zoom buttons' step, and the closest zoom whatever the timeline's length.
export const BUTTON_ZOOM = 1.5;
export const MAX_ZOOM_PX_PER_S = 400;

export interface TimeRange {
  start: number;
  end: number;
}

export interface EventTimes {
  start: number;
  end: number;
}

const KINDS = ['image', 'audio', 'text', 'text2speech'] as const;
type EventKind = (typeof KINDS)[number];

function isKind(type: string): type is EventKind {
  return (KINDS as readonly string[]).includes(type);
}

/**
 * The member of an event that carries its times, when its type is known. A
 * voiced speech line plays when its audio says, so its audio carries them.
 */
export function timedMember(event: Event): { startTime: string; endTime: string } | undefined {
  if (event.type === 'text2speech' && event.text2speech?.audio) {
    return event.text2speech.audio;
  }
  return isKind(event.type) ? event[event.type] : undefined;
}

/** Reads an event's start and end; throws on a refused time text, null when absent. */
export function readEventTimes(event: Event): EventTimes | null {
  const member = timedMember(event);
  if (member === undefined || !member.startTime || !member.endTime) {
    return null;
  }
  return { start: timeToMilliseconds(member.startTime), end: timeToMilliseconds(member.endTime) };
}

/** The span of the timeline's events, widened to at least ten seconds. */
export function computeTimeRange(timeline: TimelineData | null): TimeRange {
  const events = timeline?.timeline ?? [];
  let start = Infinity;
  let end = -Infinity;
  for (const event of events) {
    try {
      const times = readEventTimes(event);
      if (times !== null) {
        start = Math.min(start, times.start);
        end = Math.max(end, times.end);
      }
    } catch (error) {
      console.warn('Failed to parse event times:', error);
    }
  }
  if (start === Infinity) {
    return { ...DEFAULT_RANGE };
  }
  if (end - start < MIN_RANGE_MS) {
    const margin = (MIN_RANGE_MS - (end - start)) / 2;
    start = Math.max(0, start - margin);
    end = start + MIN_RANGE_MS;
  }
  return { start, end };
}

/** Pixels per second that make the range fill 90 % of the editor's width. */
export function initialScale(width: number, range: TimeRange): number {
  return (INITIAL_FILL * width) / ((range.end - range.start) / 1000);
}

export interface View {
  scale: number;
  scrollX: number;
  scrollY: number;
}

/** The shortest span that Fit shows, so that a lone short event is not stretched across the editor. */
export const MIN_FIT_MS = 1_000;

/**
 * What Fit shows: the video from its start to the end of its last event (the
 * default range while no event has times).
 */
export function fitRange(timeline: TimelineData | null): TimeRange {
  let end = -Infinity;
  for (const event of timeline?.timeline ?? []) {
    try {
      const times = readEventTimes(event);
      if (times !== null) {
        end = Math.max(end, times.end);
      }
    } catch {
      // An event with a refused time has no track; it does not count.
    }
  }
  return end === -Infinity ? { ...DEFAULT_RANGE } : { start: 0, end: Math.max(end, MIN_FIT_MS) };
}

/** The view in which `range` fills 90 % of the editor's width. */
export function fitView(width: number, range: TimeRange): View {
  return {
    scale: initialScale(width, range),
    scrollX: (range.start / 1000) * initialScale(width, range),
    scrollY: 0,
  };
}

/** How far the view may zoom out and in around the fitted scale. */
export function zoomLimits(fitScale: number): { min: number; max: number } {
  return {
    min: fitScale * ZOOM_LIMITS.min,
    max: Math.max(fitScale * ZOOM_LIMITS.max, MAX_ZOOM_PX_PER_S),
  };
}

/**
 * Zooms by `factor` keeping the time under `anchorX` (pixels from the editor's
 * left edge) where it is.
 */
export function zoomAt(view: View, factor: number, anchorX: number, fitScale: number): View {
  const limits = zoomLimits(fitScale);
  const scale = Math.min(Math.max(view.scale * factor, limits.min), limits.max);
  const seconds = (anchorX + view.scrollX) / view.scale;
  return { ...view, scale, scrollX: Math.max(0, seconds * scale - anchorX) };
}

/** Keeps a zoomed scale within a tenth and ten times the base scale. */
export function clampScale(scale: number, baseScale: number): number {
  return Math.min(Math.max(scale, baseScale * ZOOM_LIMITS.min), baseScale * ZOOM_LIMITS.max);
}

/** The smallest mark interval whose marks are at least 80 pixels apart. */
export function markInterval(scale: number): number {
  const covered = (MIN_MARK_SPACING_PX / scale) * 1000;
  return MARK_INTERVALS_MS.find((interval) => interval >= covered) ?? 36_000_000;
}

/** The ruler's marks in milliseconds for the visible part of the range. */
export function rulerMarks(
  width: number,
  scale: number,
  scrollX: number,
  rangeEnd: number,
): number[] {
  const visibleWidth = width === 0 ? 800 : width;
  const interval = markInterval(scale);
  const visibleStart = Math.max(0, (scrollX / scale) * 1000);
  const visibleEnd = Math.min(visibleStart + (visibleWidth / scale) * 1000, rangeEnd);
  const marks: number[] = [];
  for (
    let mark = Math.floor(visibleStart / interval) * interval;
    mark <= visibleEnd;
    mark += interval
  ) {
    if (mark >= visibleStart) {
      marks.push(mark);
    }
  }
  return marks;
}

/** The time under a ruler click, kept between 0 and the range end. */
export function rulerClickTime(
  offsetX: number,
  scrollX: number,
  scale: number,
  rangeEnd: number,
): number {
  const time = ((offsetX + scrollX) / scale) * 1000;
  return Math.min(Math.max(time, 0), rangeEnd);
}

export type DragMode = 'move' | 'resize-start' | 'resize-end';

export interface DragOrigin {
  mode: DragMode;
  pointerX: number;
  start: number;
  end: number;
}

/** The event's new times after the pointer moved to pointerX. */
export function dragTimes(origin: DragOrigin, pointerX: number, scale: number): EventTimes {
  const delta = ((pointerX - origin.pointerX) / scale) * 1000;
  switch (origin.mode) {
    case 'move': {
      const start = Math.max(0, origin.start + delta);
      return { start, end: start + (origin.end - origin.start) };
    }
    case 'resize-start': {
      const start = Math.max(0, Math.min(origin.start + delta, origin.end - MIN_EVENT_DURATION_MS));
      return { start, end: origin.end };
    }
    case 'resize-end':
      return {
        start: origin.start,
        end: Math.max(origin.end + delta, origin.start + MIN_EVENT_DURATION_MS),
      };
  }
}

function cut(text: string, length: number): string {
  return text.length > length ? `${text.slice(0, length)}...` : text;
}

/** The short text shown inside an event's block. */
export function eventSummary(event: Event, t: Translate): string {
  switch (event.type) {
    case 'image':
      return t('timeline.event_summary.image', { count: event.image?.resources?.length ?? 0 });
    case 'audio':
      return t('timeline.event_summary.audio', { resourceId: event.audio?.resourceId ?? '' });
    case 'text':
      return t('timeline.event_summary.text', { content: cut(event.text?.content ?? '', 20) });
    case 'text2speech':
      return t('timeline.event_summary.text2speech', {
        text: cut(event.text2speech?.text ?? '', 15),
      });
    default:
      return 'Unknown Event';
  }
}

/** The first line of a text, without surrounding blanks. */
function firstLine(text: string): string {
  return text.trim().split('\n')[0] ?? '';
}

/**
 * The label of an event's block: what it shows, in words. Pictures and sounds
 * are named after their resources (`nameOf` answers a resource's name).
 */
export function blockLabel(
  event: Event,
  nameOf: (resourceId: string) => string | undefined,
  t: Translate,
): string {
  const named = (id: string | undefined) =>
    id === undefined || id === '' ? '?' : (nameOf(id) ?? t('editor.missing_resource'));
  switch (event.type) {
    case 'image': {
      const entries = event.image?.resources ?? [];
      const names = entries.map((item) => named(item.resourceId)).join(', ') || '?';
      // Clips alone read as video; pictures, or pictures and clips, as an image.
      const clips = entries.length > 0 && entries.every((item) => item.type === 'video');
      return t(clips ? 'editor.blocks.video' : 'editor.blocks.image', { names });
    }
    case 'audio':
      return t('editor.blocks.audio', { name: named(event.audio?.resourceId) });
    case 'text':
      return t('timeline.event_summary.text', { content: firstLine(event.text?.content ?? '') });
    case 'text2speech':
      return t('timeline.event_summary.text2speech', {
        text: firstLine(event.text2speech?.text ?? ''),
      });
    default:
      return eventSummary(event, t);
  }
}

/** Block colours by event type, with the lighter shade under the pointer. */
export const BLOCK_COLOURS: Record<string, { base: string; hover: string }> = {
  image: { base: '#3b82f6', hover: '#60a5fa' },
  audio: { base: '#22c55e', hover: '#4ade80' },
  text: { base: '#a855f7', hover: '#c084fc' },
  text2speech: { base: '#f97316', hover: '#fb923c' },
};
export const OTHER_BLOCK_COLOUR = { base: '#6b7280', hover: '#9ca3af' };
