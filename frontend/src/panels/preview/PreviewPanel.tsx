import { useCallback, useEffect, useRef, useState } from 'react';
import { RenderFrame } from '../../bridge/backend';
import { useTranslate } from '../../i18n/i18n';
import { useTimelineContext } from '../../stores/TimelineContext';
import { messageOr } from '../../utils/errors';
import { millisecondsToTime } from '../../utils/time';
import { pngObjectUrl } from './framePicture';

const DEBOUNCE_MS = 200;

function safeTimeText(milliseconds: number): string {
  try {
    return millisecondsToTime(milliseconds);
  } catch {
    return '';
  }
}

/** One rendered frame of the stored timeline at the playhead. */
export function PreviewPanel() {
  const { t } = useTranslate();
  const { state } = useTimelineContext();
  const [imageUrl, setImageUrl] = useState<string | null>(null);
  const [isLoading, setIsLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const lastTime = useRef(-1);
  const imageRef = useRef<string | null>(null);

  const eventCount = state.timeline?.timeline?.length ?? 0;

  const requestFrame = useCallback(async (time: number) => {
    if (time === lastTime.current) {
      return;
    }
    setIsLoading(true);
    setError(null);
    try {
      const text = millisecondsToTime(time);
      console.log('[PreviewPanel] Rendering frame at time: ' + text);
      const base64 = await RenderFrame(text);
      const url = pngObjectUrl(base64);
      if (imageRef.current !== null) {
        URL.revokeObjectURL(imageRef.current);
      }
      imageRef.current = url;
      setImageUrl(url);
      lastTime.current = time;
      console.log('[PreviewPanel] Successfully rendered frame for time: ' + text);
    } catch (failure) {
      console.error('[PreviewPanel] Failed to render frame:', failure);
      setError(messageOr(failure, 'Unknown error'));
    } finally {
      setIsLoading(false);
    }
  }, []);

  useEffect(() => {
    if (eventCount === 0) {
      return;
    }
    const time = state.currentTime;
    const timer = setTimeout(() => void requestFrame(time), DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [state.currentTime, state.timeline, eventCount, requestFrame]);

  useEffect(
    () => () => {
      if (imageRef.current !== null) {
        URL.revokeObjectURL(imageRef.current);
      }
    },
    [],
  );

  return (
    <div className="preview-panel" data-testid="panel-preview">
      <div className="preview-header">
        {t('preview.current_time')}: {safeTimeText(state.currentTime)}
      </div>
      <div className="preview-body">
        {isLoading && (
          <div className="preview-state">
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
        {!isLoading && error === null && imageUrl !== null && (
          <img
            className="preview-image"
            src={imageUrl}
            alt={t('preview.frame_alt')}
            data-testid="preview-image"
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
