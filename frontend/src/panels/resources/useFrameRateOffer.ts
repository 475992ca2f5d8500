import { useCallback, useRef } from 'react';
import { useDialogs } from '../../components/dialogs/DialogProvider';
import { useTranslate } from '../../i18n/i18n';
import type { Resource } from '../../models/session';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { useUIContext } from '../../stores/UIContext';
import { copyProjectSetting, saveProjectSetting } from '../settings/saveSettings';

// A clip plays at the project's frame rate: one added to a project that runs
// slower than the clip is offered the clip's rate (at most 30; 60 is chosen in
// the project settings), once while the panel is open.

/** The rate offered by default; higher ones are the user's own choice. */
export const OFFERED_RATE_LIMIT = 30;

/** The rate to offer for these clips in a project at `fps`, or null when none is needed. */
export function rateToOffer(clips: Resource[], fps: number): number | null {
  const fastest = Math.max(0, ...clips.map((clip) => clip.video?.meta?.fps ?? 0));
  const offered = Math.min(Math.round(fastest), OFFERED_RATE_LIMIT);
  return offered > fps ? offered : null;
}

export function useFrameRateOffer(): (added: Resource[]) => Promise<void> {
  const { t } = useTranslate();
  const dialogs = useDialogs();
  const { showMessage } = useUIContext();
  const { state, updateProjectSetting } = useProjectSettingContext();
  const setting = state.projectSetting;
  const asked = useRef(false);
  return useCallback(
    async (added: Resource[]) => {
      const clips = added.filter((resource) => resource.type === 'video');
      if (setting === null || clips.length === 0 || asked.current) {
        return;
      }
      const fps = setting.video.fps;
      const offered = rateToOffer(clips, fps);
      if (offered === null) {
        return;
      }
      asked.current = true;
      const fastest = Math.max(...clips.map((clip) => clip.video?.meta?.fps ?? 0));
      const clip = clips.find((candidate) => (candidate.video?.meta?.fps ?? 0) === fastest);
      const raise = await dialogs.confirm({
        title: t('frame_rate.title'),
        message: `${t('frame_rate.message', {
          name: clip?.name ?? '',
          clip: Math.round(fastest * 100) / 100,
          fps,
          offered,
        })}${fastest > OFFERED_RATE_LIMIT + 0.5 ? ` ${t('frame_rate.higher', { clip: Math.round(fastest) })}` : ''}`,
        confirmLabel: t('frame_rate.raise', { fps: offered }),
        cancelLabel: t('frame_rate.keep', { fps }),
      });
      if (!raise) {
        return;
      }
      const changed = copyProjectSetting(setting);
      changed.video.fps = offered;
      try {
        await saveProjectSetting(changed);
        updateProjectSetting(changed);
        showMessage(t('frame_rate.raised', { fps: offered }), 'success');
      } catch (error) {
        console.error('Failed to raise the frame rate:', error);
        showMessage(t('texts.project_settings_save_failed'), 'error');
      }
    },
    [dialogs, setting, showMessage, t, updateProjectSetting],
  );
}
