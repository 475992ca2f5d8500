import type { ReactNode } from 'react';
import { useTranslate } from '../../i18n/i18n';
import { PanelMessage } from '../PanelMessage';
import type { WorkingCopy } from './useWorkingCopy';
import './settingsForm.css';

type Frame = Pick<WorkingCopy<unknown>, 'error' | 'success' | 'saving' | 'save' | 'cancel'>;

/**
 * A settings form around its fields: Enter or Save stores the working copy,
 * Cancel goes back to the stored one.
 */
export function SettingsForm({
  testId,
  form,
  children,
}: {
  testId: string;
  form: Frame;
  children: ReactNode;
}) {
  return (
    <div className="settings-scroll" data-testid={testId}>
      <form
        className="settings-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void form.save();
        }}
      >
        {children}
        <SaveBar form={form} />
      </form>
    </div>
  );
}

/**
 * The end of a settings form: the outcome of the last save beside the Save
 * and Cancel buttons, where the user is looking when it appears.
 */
function SaveBar({ form }: { form: Frame }) {
  const { t } = useTranslate();
  const { error, success, saving } = form;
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
            }}
          />
        </div>
      )}
      {success !== null && (
        <div className="form-message success" role="status" data-testid="form-success">
          {t(success.key, success.values)}
        </div>
      )}
      <div className="form-buttons">
        <button type="button" className="button neutral" onClick={form.cancel} disabled={saving}>
          {t('settings.cancel')}
        </button>
        <button
          type="submit"
          className="button primary"
          disabled={saving}
          data-testid="settings-save"
        >
          {saving ? t('texts.saving') : t('settings.save')}
        </button>
      </div>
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
