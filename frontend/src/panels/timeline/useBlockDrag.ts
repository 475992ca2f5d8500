import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { RefObject } from 'react';
import { Event } from '../../models/timeline';
import type { TimelineData } from '../../models/timeline';
import { useTimelineContext } from '../../stores/TimelineContext';
import { millisecondsToTime } from '../../utils/time';
import type { DragMode, DragOrigin, EventTimes } from './timelineMath';
import { dragTimes, timedMember } from './timelineMath';
import { useSaveTimeline } from './useStoreEvent';

// Moving and resizing blocks. The block follows the pointer in the page's
// copy of the timeline; when the button is released the timeline is stored
// once, through UpdateTimeline, so the preview, the rendering and the next AI
// edit all see it. A save that fails puts the block back where it is stored.

interface Drag extends DragOrigin {
  index: number;
  /** The timeline as stored when the drag began. */
  stored: TimelineData;
  moved: boolean;
}

/** A copy of the event with new times in the member of its type. */
export function withTimes(event: Event, times: EventTimes): Event {
  const copy = Event.createFrom(JSON.parse(JSON.stringify(event)) as unknown);
  const member = timedMember(copy);
  if (member !== undefined) {
    member.startTime = millisecondsToTime(times.start);
    member.endTime = millisecondsToTime(times.end);
  }
  return copy;
}

export function useBlockDrag(scale: RefObject<number>) {
  const { state, updateEvent } = useTimelineContext();
  const save = useSaveTimeline();
  const [drag, setDrag] = useState<Drag | null>(null);
  const timeline = useRef(state.timeline);
  useLayoutEffect(() => {
    timeline.current = state.timeline;
  });

  const start = useCallback(
    (index: number, times: EventTimes, mode: DragMode, pointerX: number) => {
      if (timeline.current === null) {
        return;
      }
      setDrag({
        index,
        mode,
        pointerX,
        start: times.start,
        end: times.end,
        stored: timeline.current,
        moved: false,
      });
    },
    [],
  );

  useEffect(() => {
    if (drag === null) {
      return;
    }
    const original = drag.stored.timeline?.[drag.index];
    const onMove = (event: MouseEvent) => {
      if (original === undefined) {
        return;
      }
      drag.moved = true;
      updateEvent(drag.index, withTimes(original, dragTimes(drag, event.clientX, scale.current)));
    };
    const onUp = () => {
      setDrag(null);
      const changed = timeline.current;
      if (!drag.moved || changed === null || changed === drag.stored) {
        return;
      }
      save(changed, drag.stored);
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, [drag, scale, updateEvent, save]);

  return { drag, start };
}
