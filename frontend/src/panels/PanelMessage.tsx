import { useState } from 'react';
import type { ReactNode } from 'react';
import { HandleApplicationSettings, HandleProjectSettings } from '../bridge/backend';
import { describeError, errorText } from '../errors/describeError';
import { localizeDetail } from '../errors/localizeDetail';
import type { FixAction, FixField } from '../errors/describeError';
import { useTranslate } from '../i18n/i18n';
import type { TranslationKey, TranslationValues } from '../i18n/i18n';

export interface Message {
  type: 'success' | 'error' | 'warning' | 'info';
  /** A headline above the text (the panel's own failure text). */
  title?: string;
  text: string;
  /** The backend's own text, shown on demand. */
  detail?: string;
  /** A button that opens the place where the cause can be fixed. */
  action?: FixAction;
  /** The field there that the cause belongs to. */
  field?: FixField;
  /** More content under the text (for example an "open folder" button). */
  extra?: ReactNode;
}

/**
 * A message kept by its key, so that it follows a language switch, with what
 * the backend said and where to fix it.
 */
export interface Notice {
  type: Message['type'];
  titleKey?: TranslationKey;
  key: TranslationKey;
  values?: TranslationValues;
  detail?: string;
  action?: FixAction;
  field?: FixField;
}

/** A failure as a notice: its cause when known, else the panel's general text. */
export function noticeFromError(error: unknown, fallback: TranslationKey): Notice {
  const described = describeError(error);
  const detail = errorText(error);
  if (described === null) {
    return { type: 'error', key: fallback, detail };
  }
  return { type: 'error', titleKey: fallback, ...described, detail };
}

const ACTION_TEXT: Record<FixAction, TranslationKey> = {
  'app-settings': 'actions.open_app_settings',
  'project-settings': 'actions.open_project_settings',
};

/** The element id of each field a cause can belong to, in the settings forms. */
const FIELD_IDS: Partial<Record<FixField, string>> = {
  model: 'modelName',
  'api-key': 'claudeApiKey',
  ffmpeg: 'ffmpegPath',
  voicevox: 'voicevoxHost',
  'speech-server': 'speechServerUrl',
};

/** Focuses the element with this id as soon as it shows (within a few seconds). */
function focusWhenShown(id: string): void {
  const deadline = Date.now() + 3000;
  const attempt = () => {
    const element = document.getElementById(id);
    if (element !== null) {
      element.scrollIntoView?.({ block: 'center' });
      element.focus();
    } else if (Date.now() < deadline) {
      requestAnimationFrame(attempt);
    }
  };
  attempt();
}

function openFix(action: FixAction, field: FixField | undefined): void {
  const open = action === 'app-settings' ? HandleApplicationSettings : HandleProjectSettings;
  open().then(
    () => {
      const id = field === undefined ? undefined : FIELD_IDS[field];
      if (id !== undefined) {
        focusWhenShown(id);
      }
    },
    (error: unknown) => console.error('Failed to open the settings:', error),
  );
}

/** A panel's final message: green for success, amber for a warning, red for an error. */
export function PanelMessage({ message }: { message: Message | null }) {
  const { t } = useTranslate();
  const [open, setOpen] = useState(false);
  if (message === null) {
    return null;
  }
  const showDetail = message.detail !== undefined && message.detail !== message.text;
  return (
    <div
      className={`panel-message ${message.type}`}
      role={message.type === 'success' || message.type === 'info' ? 'status' : 'alert'}
      data-testid="panel-message"
    >
      {message.title !== undefined && <div className="panel-message-title">{message.title}</div>}
      <div className="panel-message-text">{message.text}</div>
      {message.extra}
      {(message.action !== undefined || showDetail) && (
        <div className="panel-message-actions">
          {message.action !== undefined && (
            <button
              type="button"
              className="button small primary"
              onClick={() => openFix(message.action as FixAction, message.field)}
              data-testid="fix-action"
            >
              {t(ACTION_TEXT[message.action])}
            </button>
          )}
          {showDetail && (
            <button
              type="button"
              className="link-button"
              aria-expanded={open}
              onClick={() => setOpen(!open)}
              data-testid="message-details-toggle"
            >
              {t('causes.details')}
            </button>
          )}
        </div>
      )}
      {showDetail && open && (
        <pre className="panel-message-detail" data-testid="message-details">
          {localizeDetail(message.detail ?? '', t)}
        </pre>
      )}
    </div>
  );
}

/** Draws a notice in the current language. */
export function NoticeMessage({ notice, extra }: { notice: Notice | null; extra?: ReactNode }) {
  const { t } = useTranslate();
  return (
    <PanelMessage
      message={
        notice && {
          type: notice.type,
          title: notice.titleKey && t(notice.titleKey),
          text: t(notice.key, notice.values),
          detail: notice.detail,
          action: notice.action,
          field: notice.field,
          extra,
        }
      }
    />
  );
}
