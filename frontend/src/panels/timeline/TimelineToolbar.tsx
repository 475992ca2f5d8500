import { useTranslate } from '../../i18n/i18n';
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
