import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { RefObject } from 'react';
import type { TimelineData } from '../../models/timeline';
import { useTimelineContext } from '../../stores/TimelineContext';
import { retimeEvent } from './retimeEvent';
import type { SnapTargets } from './snapping';
import { SNAP_DISTANCE_PX, snapTimes } from './snapping';
import type { DragMode, DragOrigin, EventTimes } from './timelineMath';
import { dragTimes, readEventTimes } from './timelineMath';
import { useTimelineSave } from './useTimelineSave';

// Moving and resizing blocks. The block follows the pointer in the page's
// copy of the timeline, landing on frames and on the edges of other blocks or
// the playhead (Alt lets it go anywhere); when the button is released the
// timeline is stored once. A save that fails puts the block back.

interface Drag extends DragOrigin {
  index: number;
  /** The timeline as stored when the drag began. */
  stored: TimelineData;
  /** The edges of the other blocks and the playhead, in ms. */
  targets: number[];
  moved: boolean;
}

/** Where the dragged block is now, for the time shown beside it. */
export interface DragState {
  index: number;
  mode: DragMode;
  times: EventTimes;
}

/** The start and end of every event but the one at `skip`. */
export function edgesOf(timeline: TimelineData, skip: number): number[] {
  const edges: number[] = [];
  (timeline.timeline ?? []).forEach((event, index) => {
    if (index === skip) {
      return;
    }
    try {
      const times = readEventTimes(event);
      if (times !== null) {
        edges.push(times.start, times.end);
      }
    } catch {
      // An event whose times cannot be read has no block to snap to.
    }
  });
  return edges;
}

export interface DragSettings {
  /** Pixels per second of the view in force. */
  scale: RefObject<number>;
  /** The playhead, in ms. */
  playhead: RefObject<number>;
  /** The length of one frame of the video, in ms. */
  frameMs: number;
}

export function useBlockDrag({ scale, playhead, frameMs }: DragSettings) {
  const { state, updateEvent } = useTimelineContext();
  const save = useTimelineSave();
  const [drag, setDrag] = useState<Drag | null>(null);
  const [times, setTimes] = useState<EventTimes | null>(null);
  const timeline = useRef(state.timeline);
  useLayoutEffect(() => {
    timeline.current = state.timeline;
  });

  const start = useCallback(
    (index: number, times: EventTimes, mode: DragMode, pointerX: number) => {
      if (timeline.current === null) {
        return;
      }
      setTimes(times);
      setDrag({
        index,
        mode,
        pointerX,
        start: times.start,
        end: times.end,
        stored: timeline.current,
        targets: [...edgesOf(timeline.current, index), playhead.current],
        moved: false,
      });
    },
    [playhead],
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
      const raw = dragTimes(drag, event.clientX, scale.current);
      const targets: SnapTargets = {
        times: drag.targets,
        frameMs,
        distanceMs: (SNAP_DISTANCE_PX / scale.current) * 1000,
      };
      const landed = event.altKey ? raw : snapTimes(raw, drag.mode, targets);
      setTimes(landed);
      updateEvent(drag.index, retimeEvent(original, drag.mode, drag, landed));
    };
    const onUp = () => {
      setDrag(null);
      setTimes(null);
      const changed = timeline.current;
      if (!drag.moved || changed === null || changed === drag.stored) {
        return;
      }
      void save(changed, drag.stored);
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, [drag, scale, frameMs, updateEvent, save]);

  const dragState: DragState | null =
    drag !== null && times !== null ? { index: drag.index, mode: drag.mode, times } : null;
  return { drag: dragState, start };
}
