import { useState } from 'react';
import { FixTimelineProblems, QuickFixProblem } from '../../bridge/backend';
import type { EditTrace, TimelineProblem } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { useProblems } from '../../stores/ProblemsContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useTimelineSelection } from '../../stores/TimelineSelectionContext';
import { timeToMilliseconds } from '../../utils/time';
import { EditSummary } from '../ai/EditSummary';
import '../ai/editSummary.css';
import { NoticeMessage, noticeFromError } from '../PanelMessage';
import type { Notice } from '../PanelMessage';
import { describeProblem, offersQuickFix, problemTime } from './describeProblem';
import { VoiceLinesButton } from '../VoiceLinesButton';
import './problemsPanel.css';

const SEVERITY_ICONS: Record<string, string> = { error: '⛔', warning: '⚠', hint: 'ℹ' };

/** Problems a viewer would notice, each with its time; a click goes there, a fix mends it. */
export function ProblemsPanel() {
  const { t } = useTranslate();
  const { problems, checking, failure, accept } = useProblems();
  const { setCurrentTime } = useTimelineContext();
  const { select } = useTimelineSelection();
  const [fixing, setFixing] = useState<number | null>(null);
  const [repairing, setRepairing] = useState(false);
  const [notices, setNotices] = useState<Notice[]>([]);
  const [changes, setChanges] = useState<EditTrace | null>(null);

  const counts = { errors: 0, warnings: 0, hints: 0 };
  for (const problem of problems) {
    if (problem.severity === 'error') counts.errors += 1;
    else if (problem.severity === 'warning') counts.warnings += 1;
    else counts.hints += 1;
  }

  // One offer to voice the silent lines, beside the first of them.
  const firstUnvoiced = problems.findIndex((problem) => problem.code === 'speech.unvoiced');

  const show = (problem: TimelineProblem) => {
    setCurrentTime(timeToMilliseconds(problem.startTime));
    select(problem.event >= 0 ? problem.event : null);
  };

  const quickFix = async (problem: TimelineProblem, index: number) => {
    setFixing(index);
    setNotices([]);
    try {
      accept((await QuickFixProblem(problem)).problems);
      setNotices([{ type: 'success', key: 'problems.fixed' }]);
    } catch (error) {
      setNotices([noticeFromError(error, 'problems.fix_failed')]);
    } finally {
      setFixing(null);
    }
  };

  const fixWithAI = async () => {
    setRepairing(true);
    setNotices([]);
    setChanges(null);
    try {
      const repair = await FixTimelineProblems([]);
      accept(repair.problems);
      setChanges(repair);
      setNotices([
        {
          type: 'success',
          key: repair.problems.length > 0 ? 'problems.ai_result' : 'problems.ai_result_none',
          values: { count: repair.problems.length },
        },
        {
          type: 'info',
          key: repair.imagesSent ? 'problems.ai_sees_frames' : 'problems.ai_text_only',
        },
      ]);
    } catch (error) {
      setNotices([noticeFromError(error, 'ai.edit_error_message')]);
    } finally {
      setRepairing(false);
    }
  };

  return (
    <div className="problems-panel column-panel" data-testid="panel-problems">
      <div className="problems-head">
        <span className="problems-counts" data-testid="problems-counts">
          {checking ? t('problems.checking') : t('problems.counts', counts)}
        </span>
        <button
          type="button"
          className="button primary"
          disabled={repairing || problems.length === 0}
          onClick={() => void fixWithAI()}
          data-testid="problems-fix-with-ai"
        >
          {repairing && <span className="spinner small" aria-hidden="true" />}
          {repairing ? t('problems.fixing_with_ai') : t('problems.fix_with_ai')}
        </button>
      </div>
      {failure !== null && (
        <div className="problems-failure" role="alert">
          {t('problems.failed', { reason: failure })}
        </div>
      )}
      {!checking && failure === null && problems.length === 0 && (
        <div className="problems-none" data-testid="problems-none">
          {t('problems.none')}
        </div>
      )}
      <ul className="problems-list" data-testid="problems-list">
        {problems.map((problem, index) => (
          <li
            key={`${problem.code}-${problem.event}-${problem.startTime}-${index}`}
            className={`problem-item ${problem.severity}`}
            data-testid="problem-item"
            data-code={problem.code}
            data-event={problem.event}
          >
            <button
              type="button"
              className="problem-show"
              onClick={() => show(problem)}
              title={t(`problems.severity_${problem.severity}`)}
            >
              <span
                className="problem-icon"
                aria-label={t(`problems.severity_${problem.severity}`)}
              >
                {SEVERITY_ICONS[problem.severity] ?? 'ℹ'}
              </span>
              <span className="problem-time">{problemTime(problem)}</span>
              <span className="problem-text">{describeProblem(problem, t)}</span>
            </button>
            {index === firstUnvoiced && (
              <VoiceLinesButton disabled={fixing !== null || repairing} onDone={setNotices} />
            )}
            {offersQuickFix(problem) && (
              <button
                type="button"
                className="button small"
                disabled={fixing !== null || repairing}
                onClick={() => void quickFix(problem, index)}
                data-testid="problem-quick-fix"
              >
                {fixing === index ? t('problems.fixing') : t('problems.quick_fix')}
              </button>
            )}
          </li>
        ))}
      </ul>
      {(notices.length > 0 || changes !== null) && (
        <div className="problems-results" data-testid="problems-results">
          {notices.map((notice, index) => (
            <NoticeMessage key={`${notice.key}-${index}`} notice={notice} />
          ))}
          {changes !== null && <EditSummary trace={changes} />}
        </div>
      )}
    </div>
  );
}
