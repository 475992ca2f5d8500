import { useCallback, useLayoutEffect, useRef } from 'react';
import { UpdateTimeline } from '../../bridge/backend';
import { translate } from '../../i18n/i18n';
import { TimelineData } from '../../models/timeline';
import type { Event } from '../../models/timeline';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useUIContext } from '../../stores/UIContext';

/**
 * Stores a timeline the page changed, through UpdateTimeline, so that the
 * preview, the rendering and the next AI edit all see it. A save that fails
 * puts back `stored` (the timeline as it was stored) and says so.
 */
export function useSaveTimeline() {
  const { initializeTimeline } = useTimelineContext();
  const { showMessage } = useUIContext();
  return useCallback(
    (changed: TimelineData, stored: TimelineData) => {
      UpdateTimeline(changed).catch((error: unknown) => {
        console.error('Failed to save the timeline:', error);
        initializeTimeline(stored);
        showMessage(translate('editor.save_failed', { error: String(error) }), 'error');
      });
    },
    [initializeTimeline, showMessage],
  );
}

/** Replaces one event, shows it at once and stores the timeline (as a form does). */
export function useStoreEvent() {
  const { state, updateEvent } = useTimelineContext();
  const save = useSaveTimeline();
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
      save(TimelineData.createFrom({ timeline: events }), stored);
    },
    [updateEvent, save],
  );
}
