import { useId, useState } from 'react';
import type { KeyboardEvent } from 'react';
import { EditTimeline, GenerateTimeline } from '../../bridge/backend';
import type { EditTrace } from '../../bridge/backend';
import { AI_PROGRESS } from '../../bridge/eventNames';
import type { AIProgress } from '../../bridge/eventNames';
import { useTranslate } from '../../i18n/i18n';
import type { TranslationKey } from '../../i18n/i18n';
import { useTimelineContext } from '../../stores/TimelineContext';
import { PanelMessage } from '../PanelMessage';
import type { Message } from '../PanelMessage';
import { aiProgressText } from '../progressText';
import { useProgressEvent } from '../useProgressEvent';
import { EditSummary } from './EditSummary';
import './editSummary.css';

/** Asks the model to generate a timeline, or to edit the one that has events. */
export function AIPanel() {
  const { t } = useTranslate();
  const { state } = useTimelineContext();
  const [request, setRequest] = useState('');
  const [busy, setBusy] = useState(false);
  // The message keeps its key, so that it follows a language switch.
  const [message, setMessage] = useState<{ type: Message['type']; key: TranslationKey } | null>(
    null,
  );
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
    setMessage(null);
    setChanges(null);
    try {
      if (editing) {
        setChanges(await EditTimeline(request.trim()));
        setMessage({ type: 'success', key: 'ai.edit_success_message' });
      } else {
        await GenerateTimeline(request.trim());
        setMessage({ type: 'success', key: 'ai.success_message' });
      }
      setRequest('');
    } catch (error) {
      console.error('Timeline operation error:', error);
      setMessage({ type: 'error', key: editing ? 'ai.edit_error_message' : 'ai.error_message' });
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
    <div className="ai-panel" data-testid="panel-ai">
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
      <PanelMessage message={message && { type: message.type, text: t(message.key) }} />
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
          {aiProgressText(progress)}
        </div>
      )}
      <div className="hint centered">Ctrl/Cmd + Enter で生成</div>
      {changes !== null && <EditSummary trace={changes} />}
    </div>
  );
}
