import { useCallback } from 'react';
import { UpdateTimeline } from '../../bridge/backend';
import { translate } from '../../i18n/i18n';
import type { TimelineData } from '../../models/timeline';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useUIContext } from '../../stores/UIContext';
import { failureMessage } from '../../errors/describeError';

/**
 * Stores a timeline changed in the editor through UpdateTimeline, so that the
 * preview, the rendering, the next AI edit and undo all see it. A save that
 * fails puts back `stored` (the timeline before the change) and says so.
 * Resolves true once stored.
 */
export function useTimelineSave(): (
  changed: TimelineData,
  stored: TimelineData,
) => Promise<boolean> {
  const { initializeTimeline } = useTimelineContext();
  const { showMessage } = useUIContext();
  return useCallback(
    async (changed, stored) => {
      try {
        await UpdateTimeline(changed);
        return true;
      } catch (error) {
        console.error('Failed to save the timeline:', error);
        initializeTimeline(stored);
        showMessage(failureMessage(translate, error, 'editor.save_failed'), 'error');
        return false;
      }
    },
    [initializeTimeline, showMessage],
  );
}
