import { useId, useState } from 'react';
import type { KeyboardEvent } from 'react';
import { EditTimeline, GenerateTimeline } from '../../bridge/backend';
import type { EditTrace } from '../../bridge/backend';
import { AI_PROGRESS } from '../../bridge/eventNames';
import type { AIProgress } from '../../bridge/eventNames';
import { useTranslate } from '../../i18n/i18n';
import { useTimelineContext } from '../../stores/TimelineContext';
import { NoticeMessage, noticeFromError } from '../PanelMessage';
import type { Notice } from '../PanelMessage';
import { aiProgressText } from '../progressText';
import { useProgressEvent } from '../useProgressEvent';
import { reportWarnings } from './aiWarnings';
import { EditSummary } from './EditSummary';
import './editSummary.css';
import './aiPanel.css';

/** Asks the model to generate a timeline, or to edit the one that has events. */
export function AIPanel() {
  const { t } = useTranslate();
  const { state } = useTimelineContext();
  const [request, setRequest] = useState('');
  const [busy, setBusy] = useState(false);
  // The messages keep their keys, so that they follow a language switch: the
  // outcome, then any warnings (speech lines left silent, a failed re-timing).
  const [messages, setMessages] = useState<Notice[]>([]);
  // What the last successful edit changed.
  const [changes, setChanges] = useState<EditTrace | null>(null);
  const progress = useProgressEvent<AIProgress>(AI_PROGRESS, busy);
  const fieldId = useId();

  const editMode = (state.timeline?.timeline?.length ?? 0) > 0;
  const blank = request.trim() === '';

  const submit = async () => {
    if (blank || busy) {
      return;
    }
    const editing = editMode;
    setBusy(true);
    setMessages([]);
    setChanges(null);
    try {
      let report;
      if (editing) {
        const edit = await EditTimeline(request.trim());
        setChanges(edit);
        report = edit;
      } else {
        report = await GenerateTimeline(request.trim());
      }
      setMessages([
        { type: 'success', key: editing ? 'ai.edit_success_message' : 'ai.success_message' },
        ...reportWarnings(report),
      ]);
      setRequest('');
    } catch (error) {
      console.error('Timeline operation error:', error);
      setMessages([noticeFromError(error, editing ? 'ai.edit_error_message' : 'ai.error_message')]);
    } finally {
      setBusy(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void submit();
    }
  };

  const buttonText = busy
    ? t(editMode ? 'ai.editing' : 'ai.generating')
    : t(editMode ? 'ai.edit_button' : 'ai.generate_button');

  return (
    <div className="ai-panel column-panel" data-testid="panel-ai">
      <label htmlFor={fieldId} className="visually-hidden">
        {t('ai.title')}
      </label>
      <textarea
        id={fieldId}
        className="ai-request"
        value={request}
        placeholder={t(editMode ? 'ai.edit_placeholder' : 'ai.timeline_description_placeholder')}
        disabled={busy}
        onChange={(event) => setRequest(event.target.value)}
        onKeyDown={onKeyDown}
        data-testid="ai-request"
      />
      {messages.map((notice, index) => (
        <NoticeMessage key={`${notice.key}-${index}`} notice={notice} />
      ))}
      <button
        type="button"
        className="button primary wide bold"
        disabled={blank || busy}
        onClick={() => void submit()}
        data-testid="generate-button"
      >
        {busy && <span className="spinner small" aria-hidden="true" />}
        {buttonText}
      </button>
      {busy && progress !== null && (
        <div className="progress-stage" aria-live="polite" data-testid="ai-progress">
          {aiProgressText(progress, t)}
        </div>
      )}
      <div className="hint centered">{t('texts.ai_hint')}</div>
      {changes !== null && <EditSummary trace={changes} />}
    </div>
  );
}
