import './appSettingsDialog.css';
import { useCallback, useId, useLayoutEffect, useState } from 'react';
import { OPEN_APPLICATION_SETTING_TAB } from '../bridge/eventNames';
import { useTranslate } from '../i18n/i18n';
import { AppSettingsForm } from '../panels/settings/AppSettingsForm';
import { useEventListener } from '../stores/documentState';

/**
 * The application settings on the start screen, where there is no workspace
 * to hold their tab: App → Application settings (or Ctrl+,) opens them here,
 * so that an API key can be entered before any project exists.
 */
export function AppSettingsDialog() {
  const { t } = useTranslate();
  const [open, setOpen] = useState(false);
  const titleId = useId();
  const show = useCallback(() => setOpen(true), []);
  useEventListener(OPEN_APPLICATION_SETTING_TAB, show);

  // Escape closes it from the moment it shows (a layout effect runs before
  // the dialog is painted, so a key pressed at once is not lost).
  useLayoutEffect(() => {
    if (!open) {
      return;
    }
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        setOpen(false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);

  if (!open) {
    return null;
  }
  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => event.target === event.currentTarget && setOpen(false)}
    >
      <section
        className="settings-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-testid="app-settings-dialog"
      >
        <header className="settings-dialog-header">
          <h2 id={titleId}>{t('settings.app_settings_tab')}</h2>
          <button
            type="button"
            className="button neutral small"
            onClick={() => setOpen(false)}
            data-testid="app-settings-dialog-close"
          >
            {t('texts.close')}
          </button>
        </header>
        <div className="settings-dialog-body">
          <AppSettingsForm />
        </div>
      </section>
    </div>
  );
}
