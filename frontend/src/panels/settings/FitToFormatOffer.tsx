import { useEffect, useRef, useState } from 'react';
import { FitTimelineToFormat } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { useUIContext } from '../../stores/UIContext';
import { failureMessage } from '../../errors/describeError';

/**
 * After a change of format: "Fit the timeline to the new format" makes the
 * pictures and clips cover the frame and moves the captions inside the safe
 * area, as one step to undo.
 */
export function FitToFormatOffer({ onDone }: { onDone: () => void }) {
  const { t } = useTranslate();
  const { showMessage } = useUIContext();
  const [fitting, setFitting] = useState(false);
  // Offered where the user looks: the form scrolls to it when it appears.
  const row = useRef<HTMLDivElement>(null);
  useEffect(() => {
    row.current?.scrollIntoView?.({ block: 'nearest' });
  }, []);
  const fit = async () => {
    setFitting(true);
    try {
      await FitTimelineToFormat();
      showMessage(t('settings.fitted_to_format'), 'success');
      onDone();
    } catch (failure) {
      showMessage(failureMessage(t, failure, 'settings.fit_failed'), 'error');
    } finally {
      setFitting(false);
    }
  };
  return (
    <div
      ref={row}
      className="field-row fit-to-format"
      role="status"
      data-testid="fit-to-format-offer"
    >
      <span className="help">{t('settings.fit_to_format_hint')}</span>
      <button
        type="button"
        className="button primary small"
        disabled={fitting}
        onClick={() => void fit()}
        data-testid="fit-to-format"
      >
        {t('settings.fit_to_format')}
      </button>
    </div>
  );
}
