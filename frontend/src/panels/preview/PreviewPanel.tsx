import './preview.css';
import { useTranslate } from '../../i18n/i18n';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { useResourcesContext } from '../../stores/ResourcesContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { millisecondsToTime } from '../../utils/time';
import { useStillPreview } from './useStillPreview';

function safeTimeText(milliseconds: number): string {
  try {
    return millisecondsToTime(milliseconds);
  } catch {
    return '';
  }
}

/** One rendered frame of the stored project at the playhead, kept up to date. */
export function PreviewPanel() {
  const { t } = useTranslate();
  const { state } = useTimelineContext();
  const { state: resources } = useResourcesContext();
  const { state: projectSetting } = useProjectSettingContext();

  const eventCount = state.timeline?.timeline?.length ?? 0;
  const { imageUrl, isLoading, error } = useStillPreview(
    state.currentTime,
    [state.timeline, resources.resources, projectSetting.projectSetting],
    eventCount > 0,
  );
  const showImage = error === null && eventCount > 0 && imageUrl !== null;

  return (
    <div className="preview-panel" data-testid="panel-preview">
      <div className="preview-header">
        {t('preview.current_time')}: {safeTimeText(state.currentTime)}
      </div>
      <div className="preview-body">
        {isLoading && (
          <div className={`preview-state${showImage ? ' preview-state-over' : ''}`}>
            <div className="spinner" aria-hidden="true" />
            <div>{t('preview.loading')}</div>
          </div>
        )}
        {error !== null && (
          <div className="preview-state" role="alert">
            <div className="preview-icon">⚠️</div>
            <div className="preview-error">{t('preview.error')}</div>
            <div className="preview-detail">{error}</div>
          </div>
        )}
        {!isLoading && error === null && eventCount === 0 && (
          <div className="preview-state">
            <div className="preview-icon">📹</div>
            <div>{t('preview.no_timeline')}</div>
            <div className="preview-detail">{t('preview.no_timeline_desc')}</div>
          </div>
        )}
        {showImage && (
          // The frame on show stays while the next one is drawn, dimmed.
          <img
            className={`preview-image${isLoading ? ' preview-image-stale' : ''}`}
            src={imageUrl}
            alt={t('preview.frame_alt')}
            data-testid="preview-image"
            data-loading={isLoading ? 'true' : 'false'}
          />
        )}
      </div>
      {eventCount > 0 && (
        <div className="preview-footer">
          <span>
            {t('preview.events_count')}: {eventCount}
          </span>
          <span>
            {t('preview.resolution')}: {t('preview.auto_scaled')}
          </span>
        </div>
      )}
    </div>
  );
}
