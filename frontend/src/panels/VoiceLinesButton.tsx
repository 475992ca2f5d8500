import { useState } from 'react';
import { VoiceTimeline } from '../bridge/backend';
import { useTranslate } from '../i18n/i18n';
import { reportWarnings } from './ai/aiWarnings';
import { noticeFromError } from './PanelMessage';
import type { Notice } from './PanelMessage';

/**
 * "Voice these lines": voices the speech lines that have no voice yet (one
 * undo step) and hands back what came of it.
 */
export function VoiceLinesButton({
  onDone,
  disabled = false,
}: {
  onDone: (notices: Notice[]) => void;
  disabled?: boolean;
}) {
  const { t } = useTranslate();
  const [busy, setBusy] = useState(false);
  const voice = async () => {
    setBusy(true);
    try {
      const report = await VoiceTimeline();
      const warnings = reportWarnings(report);
      onDone(
        warnings.length > 0
          ? warnings
          : [{ type: 'success', key: 'voices.voiced_lines', values: { count: report.voiced } }],
      );
    } catch (error) {
      onDone([noticeFromError(error, 'voices.voicing_lines_failed')]);
    } finally {
      setBusy(false);
    }
  };
  return (
    <button
      type="button"
      className="button primary small"
      disabled={busy || disabled}
      onClick={() => void voice()}
      data-testid="voice-lines-button"
    >
      {busy && <span className="spinner small" aria-hidden="true" />}
      {busy ? t('voices.voicing_lines') : t('voices.voice_lines')}
    </button>
  );
}
