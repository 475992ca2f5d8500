import { useTranslate } from '../../i18n/i18n';
import { useProblems } from '../../stores/ProblemsContext';
import { useTimelineHistory } from '../../stores/TimelineHistoryContext';
import { useUIContext } from '../../stores/UIContext';
import { runUndo, runRedo } from './historyCommands';

interface Props {
  fitted: boolean;
  onZoomOut: () => void;
  onFit: () => void;
  onZoomIn: () => void;
}

function ZoomButton(props: { label: string; sign: string; testId: string; onClick: () => void }) {
  return (
    <button
      type="button"
      className="timeline-tool square"
      onClick={props.onClick}
      title={props.label}
      aria-label={props.label}
      data-testid={props.testId}
    >
      {props.sign}
    </button>
  );
}

/**
 * The count of the timeline's problems; a click opens their list. While a
 * change is being checked it keeps the last count, dimmed, rather than
 * flashing to none.
 */
function ProblemsBadge() {
  const { t } = useTranslate();
  const { problems: fresh, lastProblems, checking, requestOpen } = useProblems();
  const problems = checking ? lastProblems : fresh;
  const worst = problems.some((problem) => problem.severity === 'error')
    ? 'error'
    : problems.some((problem) => problem.severity === 'warning')
      ? 'warning'
      : problems.length > 0
        ? 'hint'
        : 'none';
  const label =
    problems.length > 0
      ? t('problems.badge', { count: problems.length })
      : t('problems.badge_none');
  return (
    <button
      type="button"
      className={`timeline-tool problems-badge ${worst}${checking ? ' checking' : ''}`}
      onClick={requestOpen}
      title={label}
      aria-label={label}
      data-testid="timeline-problems-badge"
      data-count={problems.length}
      data-checking={checking ? 'true' : undefined}
    >
      {worst === 'none' ? '✓' : worst === 'error' ? '⛔' : '⚠'} {problems.length}
    </button>
  );
}

/** Undo and redo, and the zoom: out, fit the whole video, in. */
export function TimelineToolbar({ fitted, onZoomOut, onFit, onZoomIn }: Props) {
  const { t } = useTranslate();
  const history = useTimelineHistory();
  const { showMessage } = useUIContext();
  return (
    <div className="timeline-toolbar" role="toolbar" aria-label={t('timeline.title')}>
      <button
        type="button"
        className="timeline-tool"
        onClick={() => runUndo(history, showMessage)}
        disabled={!history.canUndo}
        title={`${t('editor.undo')} (Ctrl+Z)`}
        data-testid="timeline-undo"
      >
        ↶ {t('editor.undo')}
      </button>
      <button
        type="button"
        className="timeline-tool"
        onClick={() => runRedo(history, showMessage)}
        disabled={!history.canRedo}
        title={`${t('editor.redo')} (Ctrl+Shift+Z)`}
        data-testid="timeline-redo"
      >
        ↷ {t('editor.redo')}
      </button>
      <span className="timeline-tool-gap" />
      <ProblemsBadge />
      <span className="timeline-tool-gap" />
      <ZoomButton
        label={t('editor.zoom_out')}
        sign="−"
        testId="timeline-zoom-out"
        onClick={onZoomOut}
      />
      <button
        type="button"
        className={`timeline-tool${fitted ? ' active' : ''}`}
        onClick={onFit}
        title={t('editor.fit_hint')}
        aria-pressed={fitted}
        data-testid="timeline-fit"
      >
        {t('editor.fit')}
      </button>
      <ZoomButton
        label={t('editor.zoom_in')}
        sign="+"
        testId="timeline-zoom-in"
        onClick={onZoomIn}
      />
      <span className="timeline-hint">{t('editor.drag_hint')}</span>
    </div>
  );
}
