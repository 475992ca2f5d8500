import type { ReactNode } from 'react';
import { useTranslate } from '../../i18n/i18n';
import { PanelMessage } from '../PanelMessage';
import type { Notice } from '../PanelMessage';

/**
 * The end of a settings form: the outcome of the last save beside the Save
 * and Cancel buttons, where the user is looking when it appears.
 */
export function SaveBar({
  error,
  success,
  children,
}: {
  error: Notice | null;
  success: Notice | null;
  children: ReactNode;
}) {
  const { t } = useTranslate();
  return (
    <div className="save-bar">
      {error !== null && (
        <div className="form-message error" data-testid="form-error">
          <PanelMessage
            message={{
              type: 'error',
              title: error.titleKey && t(error.titleKey),
              text: t(error.key, error.values),
              detail: error.detail,
              action: error.action,
            }}
          />
        </div>
      )}
      {success !== null && (
        <div className="form-message success" role="status" data-testid="form-success">
          {t(success.key, success.values)}
        </div>
      )}
      <div className="form-buttons">{children}</div>
    </div>
  );
}

/** The spinning ring shown while a form has nothing to edit yet. */
export function FormLoading() {
  const { t } = useTranslate();
  return (
    <div className="form-loading">
      <div className="spinner" aria-hidden="true" />
      <span>{t('texts.loading')}</span>
    </div>
  );
}
