import { useCallback } from 'react';
import type { KeyboardEvent } from 'react';
import { translate } from '../../i18n/i18n';
import type { Event } from '../../models/timeline';
import { TimelineData } from '../../models/timeline';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useTimelineSelection } from '../../stores/TimelineSelectionContext';
import { useUIContext } from '../../stores/UIContext';
import { isTyping } from '../../utils/keys';
import { moveEvent } from './retimeEvent';
import { onFrame } from './snapping';
import { readEventTimes } from './timelineMath';
import { useTimelineSave } from './useTimelineSave';

// The keys of the timeline editor, acting on the selected block: Delete (or
// Backspace) removes its event, Escape lets it go, the arrow keys move it by
// one frame, with Shift by one second. Every change is stored, so undo takes
// it back.

const SECOND_MS = 1000;

function withEvents(events: Event[]): TimelineData {
  const copy = new TimelineData({});
  copy.timeline = events;
  return copy;
}

/**
 * The event moved one step (`direction` -1 or 1): to the neighbouring frame
 * (a millisecond without a frame rate), or by a second with `bySecond`; never
 * to before 0. Null when it cannot move.
 */
export function nudgedEvent(
  event: Event,
  direction: -1 | 1,
  bySecond: boolean,
  frameMs: number,
): Event | null {
  let times;
  try {
    times = readEventTimes(event);
  } catch {
    return null;
  }
  if (times === null) {
    return null;
  }
  let start: number;
  if (bySecond) {
    start = times.start + direction * SECOND_MS;
  } else if (frameMs > 0) {
    // The next frame boundary that way, so that a block off the grid lands on it.
    const frame = Math.round(times.start / frameMs);
    const onGrid = Math.abs(frame * frameMs - times.start) < 0.5;
    const next = onGrid
      ? frame + direction
      : direction > 0
        ? Math.ceil(times.start / frameMs)
        : Math.floor(times.start / frameMs);
    start = onFrame(next * frameMs, 0);
  } else {
    start = times.start + direction;
  }
  start = Math.max(0, start);
  return start === times.start ? null : moveEvent(event, start - times.start);
}

interface Options {
  frameMs: number;
  labelOf: (event: Event) => string;
}

export function useSelectionKeys({ frameMs, labelOf }: Options) {
  const { state, updateTimeline } = useTimelineContext();
  const { selectedIndex, selectedEvent, select } = useTimelineSelection();
  const { showMessage } = useUIContext();
  const save = useTimelineSave();

  return useCallback(
    (event: KeyboardEvent<HTMLElement>) => {
      if (event.ctrlKey || event.metaKey || event.altKey || isTyping(event.target)) {
        return;
      }
      const stored = state.timeline;
      if (selectedIndex === null || selectedEvent === null || stored === null) {
        return;
      }
      const events = stored.timeline ?? [];
      const store = (changed: Event[], done: () => void) => {
        const next = withEvents(changed);
        updateTimeline(next);
        void save(next, stored).then((saved) => saved && done());
      };
      switch (event.key) {
        case 'Escape':
          event.preventDefault();
          select(null);
          break;
        case 'Delete':
        case 'Backspace': {
          event.preventDefault();
          const label = labelOf(selectedEvent);
          select(null);
          store(
            events.filter((_, index) => index !== selectedIndex),
            () => showMessage(translate('editor.deleted', { name: label }), 'info'),
          );
          break;
        }
        case 'ArrowLeft':
        case 'ArrowRight': {
          event.preventDefault();
          const moved = nudgedEvent(
            selectedEvent,
            event.key === 'ArrowLeft' ? -1 : 1,
            event.shiftKey,
            frameMs,
          );
          if (moved !== null) {
            store(
              events.map((item, index) => (index === selectedIndex ? moved : item)),
              () => undefined,
            );
          }
          break;
        }
      }
    },
    [
      state.timeline,
      selectedIndex,
      selectedEvent,
      select,
      frameMs,
      labelOf,
      updateTimeline,
      save,
      showMessage,
    ],
  );
}
