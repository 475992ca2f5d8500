import { useState } from 'react';
import { OpenOutputFolder, SaveFrameAsPng } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { useRuntimeMode } from '../../shell/runtime';
import { millisecondsToTime } from '../../utils/time';
import { NoticeMessage, noticeFromError } from '../PanelMessage';
import type { Notice } from '../PanelMessage';

/**
 * "Save frame as PNG": the frame at the playhead at the video's full size, as
 * a cover picture. Where it went (or why not) is told under the button row.
 */
export function SaveFrameButton({ time, disabled }: { time: number; disabled: boolean }) {
  const { t } = useTranslate();
  const mode = useRuntimeMode();
  const [saving, setSaving] = useState(false);
  // What became of the last save, and the frame it was about: moving on to
  // another frame hides it.
  const [outcome, setOutcome] = useState<{
    time: number;
    notice: Notice;
    saved: string | null;
  } | null>(null);
  const current = outcome !== null && outcome.time === time ? outcome : null;
  const notice = current?.notice ?? null;
  const saved = current?.saved ?? null;

  const save = async () => {
    setSaving(true);
    setOutcome(null);
    try {
      const path = await SaveFrameAsPng(millisecondsToTime(time));
      if (path !== '') {
        setOutcome({
          time,
          notice: { type: 'success', key: 'preview.frame_saved', values: { path } },
          saved: path,
        });
      }
    } catch (error) {
      console.error('Failed to save the frame:', error);
      setOutcome({
        time,
        notice: noticeFromError(error, 'preview.frame_save_failed'),
        saved: null,
      });
    } finally {
      setSaving(false);
    }
  };

  const openFolder =
    saved !== null && mode !== 'browser' ? (
      <button
        type="button"
        className="button small neutral"
        onClick={() =>
          OpenOutputFolder(saved).catch((error: unknown) =>
            console.error('Failed to open the folder:', error),
          )
        }
      >
        {t('actions.open_folder')}
      </button>
    ) : undefined;

  return (
    <>
      <button
        type="button"
        className="button small neutral"
        disabled={disabled || saving}
        onClick={() => void save()}
        title={t('preview.save_frame_hint')}
        data-testid="save-frame-button"
      >
        {saving && <span className="spinner small" aria-hidden="true" />}
        {t('preview.save_frame')}
      </button>
      {notice !== null && (
        <div className="preview-frame-saved" data-testid="frame-saved">
          <NoticeMessage notice={notice} extra={openFolder} />
        </div>
      )}
    </>
  );
}
