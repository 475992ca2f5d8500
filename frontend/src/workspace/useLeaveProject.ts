import { useCallback } from 'react';
import { CloseProject, GetActivity } from '../bridge/backend';
import { useDialogs } from '../components/dialogs/DialogProvider';
import { translate } from '../i18n/i18n';
import { useProjectContext } from '../stores/ProjectContext';
import { useProjectSettingContext } from '../stores/ProjectSettingContext';
import { useResourcesContext } from '../stores/ResourcesContext';
import { useSessionContext } from '../stores/SessionContext';
import { useTimelineContext } from '../stores/TimelineContext';
import { useUIContext } from '../stores/UIContext';
import { failureMessage } from '../errors/describeError';

/**
 * Leaves the open project for the start screen's list. While a rendering or
 * an AI request runs it asks first; the job then finishes in the background
 * against the project it started in.
 */
export function useLeaveProject(): () => Promise<void> {
  const dialogs = useDialogs();
  const { setScreenState, showMessage } = useUIContext();
  const { clearSession } = useSessionContext();
  const { clearProject } = useProjectContext();
  const { clearResources } = useResourcesContext();
  const { clearProjectSetting } = useProjectSettingContext();
  const { clearTimeline } = useTimelineContext();

  return useCallback(async () => {
    const activity = await GetActivity().catch(() => ({ rendering: false, ai: false }));
    if (activity.rendering || activity.ai) {
      const leave = await dialogs.confirm({
        title: translate('projects.switch_title'),
        message: translate('projects.switch_busy'),
        confirmLabel: translate('projects.switch_confirm'),
        cancelLabel: translate('projects.cancel'),
      });
      if (!leave) {
        return;
      }
    }
    try {
      await CloseProject();
    } catch (error) {
      showMessage(failureMessage(translate, error, 'projects.failed'), 'error');
      return;
    }
    // The next project's documents must not be mixed with this one's.
    clearSession();
    clearProject();
    clearResources();
    clearProjectSetting();
    clearTimeline();
    setScreenState('project-selection');
  }, [
    dialogs,
    setScreenState,
    showMessage,
    clearSession,
    clearProject,
    clearResources,
    clearProjectSetting,
    clearTimeline,
  ]);
}
