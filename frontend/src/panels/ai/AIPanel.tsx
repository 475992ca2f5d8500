import { useEffect, useId, useRef, useState } from 'react';
import type { KeyboardEvent } from 'react';
import { EditTimeline, GenerateTimeline } from '../../bridge/backend';
import type { EditTrace, TokenUsage } from '../../bridge/backend';
import { AI_PROGRESS, UPDATE_STATE_APP_SETTINGS } from '../../bridge/eventNames';
import { useTranslate } from '../../i18n/i18n';
import { useEventListener } from '../../stores/documentState';
import { useProjectContext } from '../../stores/ProjectContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { NoticeMessage, noticeFromError } from '../PanelMessage';
import type { Notice } from '../PanelMessage';
import { aiProgressText } from '../progressText';
import { useProgressEvent } from '../useProgressEvent';
import { reportWarnings } from './aiWarnings';
import { VoiceLinesButton } from '../VoiceLinesButton';
import { EditSummary } from './EditSummary';
import './editSummary.css';
import './aiPanel.css';

/** The warnings that say speech lines were left without a voice. */
const SILENT_LINES = new Set<string>(['warnings.voicing_failed', 'warnings.voicing_disabled']);

/** "12,345" in the interface language's way of writing numbers. */
function count(value: number, language: string): string {
  return value.toLocaleString(language);
}

/** Asks the model to generate a timeline, or to edit the one that has events. */
/** One line of token counts: this request's ("request") or the project's ("total"). */
function UsageLine({ kind, usage }: { kind: 'request' | 'total'; usage: TokenUsage }) {
  const { t, language } = useTranslate();
  return (
    <span data-testid={`ai-usage-${kind}`}>
      {t(`usage.${kind}`, {
        input: count(usage.input, language),
        output: count(usage.output, language),
      })}
    </span>
  );
}

export function AIPanel() {
  const { t } = useTranslate();
  const { state } = useTimelineContext();
  const { state: project } = useProjectContext();
  // What the last request used of the model.
  const [used, setUsed] = useState<TokenUsage | null>(null);
  const total = project.project?.tokens ?? null;
  const [request, setRequest] = useState('');
  const [busy, setBusy] = useState(false);
  // The messages keep their keys, so that they follow a language switch: the
  // outcome, then any warnings (speech lines left silent, a failed re-timing).
  const [messages, setMessages] = useState<Notice[]>([]);
  // What the last successful edit changed.
  const [changes, setChanges] = useState<EditTrace | null>(null);
  const progress = useProgressEvent(AI_PROGRESS, busy);
  const fieldId = useId();
  // Speech lines left silent: once the application settings are saved again
  // (the engine's address corrected, say), the warning offers to voice them.
  const [silentLines, setSilentLines] = useState(false);
  const [settingsSaved, setSettingsSaved] = useState(false);
  useEventListener(UPDATE_STATE_APP_SETTINGS, () => setSettingsSaved(silentLines));

  const editMode = (state.timeline?.timeline?.length ?? 0) > 0;
  const blank = request.trim() === '';
  const hasResults = messages.length > 0 || changes !== null;

  // The outcome of a request comes into view in the results area below the
  // field and the button, which stay where they are whatever the panel's height.
  const results = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const area = results.current;
    if (hasResults && area !== null) {
      area.scrollTop = 0;
      area.scrollIntoView?.({ block: 'nearest' });
    }
  }, [messages, changes, hasResults]);

  const submit = async () => {
    if (blank || busy) {
      return;
    }
    const editing = editMode;
    setBusy(true);
    setMessages([]);
    setChanges(null);
    setUsed(null);
    try {
      let report;
      const reviewed: Notice[] = [];
      if (editing) {
        const edit = await EditTimeline(request.trim());
        setChanges(edit);
        report = edit;
      } else {
        const generated = await GenerateTimeline(request.trim());
        report = generated;
        // The review after generating: what the model changed, what is left.
        if (generated.review !== null) {
          setChanges(generated.review);
          reviewed.push({
            type: 'info',
            key: 'problems.review_result',
            values: { fixed: generated.reviewedErrors, left: generated.review.problems.length },
          });
        } else if (generated.reviewError !== '') {
          reviewed.push({
            type: 'warning',
            key: 'problems.fix_failed',
            values: { reason: generated.reviewError },
          });
        }
      }
      setMessages([
        { type: 'success', key: editing ? 'ai.edit_success_message' : 'ai.success_message' },
        ...reviewed,
        ...reportWarnings(report),
      ]);
      setSilentLines(report.voiced < report.speechLines);
      setSettingsSaved(false);
      setUsed(report.usage);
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
    <div
      className={`ai-panel column-panel${hasResults ? ' has-results' : ''}`}
      data-testid="panel-ai"
    >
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
      {/* Once there is an outcome, its room matters more than the hint. */}
      {!hasResults && <div className="hint centered">{t('texts.ai_hint')}</div>}
      {!hasResults && total !== null && (
        <div className="ai-usage" data-testid="ai-usage">
          <UsageLine kind="total" usage={total} />
        </div>
      )}
      {hasResults && (
        <div className="ai-results" ref={results} data-testid="ai-results">
          {messages.map((notice, index) => (
            <NoticeMessage
              key={`${notice.key}-${index}`}
              notice={notice}
              extra={
                settingsSaved && SILENT_LINES.has(notice.key) ? (
                  <VoiceLinesButton
                    onDone={(notices) => {
                      setSilentLines(false);
                      setSettingsSaved(false);
                      setMessages(notices);
                    }}
                  />
                ) : undefined
              }
            />
          ))}
          {changes !== null && <EditSummary trace={changes} />}
          {(used !== null || total !== null) && (
            <div className="ai-usage" data-testid="ai-usage">
              {used !== null && <UsageLine kind="request" usage={used} />}
              {total !== null && <UsageLine kind="total" usage={total} />}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
