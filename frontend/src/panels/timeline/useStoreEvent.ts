import { useCallback, useLayoutEffect, useRef } from 'react';
import { TimelineData } from '../../models/timeline';
import type { Event } from '../../models/timeline';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useTimelineSave } from './useTimelineSave';

/** Replaces one event, shows it at once and stores the timeline (as a form does). */
export function useStoreEvent() {
  const { state, updateEvent } = useTimelineContext();
  const save = useTimelineSave();
  const timeline = useRef(state.timeline);
  useLayoutEffect(() => {
    timeline.current = state.timeline;
  });
  return useCallback(
    (index: number, event: Event) => {
      const stored = timeline.current;
      if (stored === null || stored.timeline?.[index] === undefined) {
        return;
      }
      const events = stored.timeline.map((item, i) => (i === index ? event : item));
      updateEvent(index, event);
      void save(TimelineData.createFrom({ timeline: events }), stored);
    },
    [updateEvent, save],
  );
}
