import { useEffect } from 'react';
import { useTranslate } from '../i18n/i18n';
import { useUIContext } from '../stores/UIContext';

const HIDE_AFTER_MS = 5000;

/** The UI store's message as a dismissable toast that hides itself. */
export function MessageToast() {
  const { t } = useTranslate();
  const { state, hideMessage } = useUIContext();
  const { isVisible, message, type } = state.displayMessage;

  useEffect(() => {
    if (!isVisible) {
      return;
    }
    const timer = setTimeout(hideMessage, HIDE_AFTER_MS);
    return () => clearTimeout(timer);
    // A new message restarts the timer.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isVisible, message]);

  if (!isVisible) {
    return null;
  }
  return (
    <div
      className={`toast toast-${type}`}
      role={type === 'error' ? 'alert' : 'status'}
      data-testid="toast"
    >
      <span>{message}</span>
      <button
        type="button"
        className="toast-close"
        onClick={hideMessage}
        aria-label={t('texts.close')}
      >
        ×
      </button>
    </div>
  );
}
