import './preview.css';
import { useEffect, useRef, useState } from 'react';
import { useTranslate } from '../../i18n/i18n';
import { useCaptionCheck } from '../../stores/CaptionCheckContext';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { useResourcesContext } from '../../stores/ResourcesContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { millisecondsToTime, timeToMilliseconds } from '../../utils/time';
import { ProgressTrack } from '../ProgressTrack';
import { typingInAField, usePlayback } from './usePlayback';
import { useStillPreview } from './useStillPreview';
import { SaveFrameButton } from './SaveFrameButton';

function safeTimeText(milliseconds: number): string {
  try {
    return millisecondsToTime(milliseconds);
  } catch {
    return '';
  }
}

const CAPTION_EXCERPT = 40;

/** The first words of the caption that runs off the frame at `time`, or null. */
function captionOffFrameAt(
  time: number,
  overflowing: ReadonlyMap<number, number>,
  events: readonly { type: string; text?: { content: string; endTime: string } }[],
): string | null {
  for (const [index, from] of overflowing) {
    const text = events[index]?.text;
    if (text === undefined) {
      continue;
    }
    let end: number;
    try {
      end = timeToMilliseconds(text.endTime);
    } catch {
      continue;
    }
    if (from <= time && time < end) {
      const line = text.content.trim().replace(/\s+/g, ' ');
      return line.length > CAPTION_EXCERPT ? `${line.slice(0, CAPTION_EXCERPT)}…` : line;
    }
  }
  return null;
}

/**
 * One rendered frame of the stored project at the playhead, kept up to date;
 * Play (or Space) plays the whole video with its sound, the playhead
 * following, and a pause returns to the exact still frame of that instant.
 */
export function PreviewPanel() {
  const { t } = useTranslate();
  const { state, setCurrentTime } = useTimelineContext();
  const { state: resources } = useResourcesContext();
  const { state: projectSetting } = useProjectSettingContext();

  const eventCount = state.timeline?.timeline?.length ?? 0;
  // A tall frame (9:16) takes the panel's whole height, its controls beside it.
  const video = projectSetting.projectSetting?.video;
  const tall = video !== undefined && video.height > video.width;
  const sources = [state.timeline, resources.resources, projectSetting.projectSetting];
  const playback = usePlayback(sources);
  const playing = playback.state === 'playing';
  // The safe area of the platforms, over the still frame only: the video
  // (and so Play) never shows it.
  const [safeArea, setSafeArea] = useState(false);
  const { imageUrl, isLoading, error } = useStillPreview(
    state.currentTime,
    sources,
    eventCount > 0 && !playing,
    safeArea,
  );
  const showImage = error === null && eventCount > 0 && imageUrl !== null;
  const { overflowing } = useCaptionCheck();
  const offFrame = captionOffFrameAt(
    state.currentTime,
    overflowing,
    state.timeline?.timeline ?? [],
  );

  const player = useRef<HTMLVideoElement | null>(null);
  // The last time the video reported, to tell the playhead's own moves from
  // a click on the ruler.
  const reported = useRef(-1);
  const timeRef = useRef(state.currentTime);
  useEffect(() => {
    timeRef.current = state.currentTime;
  }, [state.currentTime]);

  // Playing: start at the playhead (from the start once at the end), then
  // let the playhead follow the video frame by frame.
  useEffect(() => {
    const element = player.current;
    if (!playing || element === null) {
      element?.pause();
      return;
    }
    const start = timeRef.current / 1000;
    element.currentTime =
      Number.isFinite(element.duration) && start >= element.duration - 0.05 ? 0 : start;
    element
      .play()
      .then(() => console.log('[Playback] playing ' + (playback.url ?? '')))
      .catch((failure: unknown) => {
        console.error('Failed to play:', failure);
        playback.stopped(t('preview.play_failed'));
      });
    let frame = 0;
    const follow = () => {
      const milliseconds = Math.round(element.currentTime * 1000);
      if (milliseconds !== reported.current) {
        reported.current = milliseconds;
        setCurrentTime(milliseconds);
      }
      frame = requestAnimationFrame(follow);
    };
    frame = requestAnimationFrame(follow);
    return () => {
      cancelAnimationFrame(frame);
      element.pause();
    };
    // Only starting and stopping matter here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [playing, playback.url]);

  // A click on the ruler while playing seeks the video there.
  useEffect(() => {
    const element = player.current;
    if (!playing || element === null) {
      return;
    }
    if (Math.abs(state.currentTime - reported.current) > 100) {
      reported.current = state.currentTime;
      element.currentTime = state.currentTime / 1000;
    }
  }, [state.currentTime, playing]);

  // Space plays and pauses, except while typing.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== ' ' || event.repeat || typingInAField(event.target) || eventCount === 0) {
        return;
      }
      if (event.target instanceof HTMLButtonElement) {
        return; // a focused button takes Space as its own click
      }
      event.preventDefault();
      playback.toggle();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [eventCount, playback]);

  return (
    <div className={`preview-panel${tall ? ' tall' : ''}`} data-testid="panel-preview">
      <div className="preview-header">
        <span>
          {t('preview.current_time')}: {safeTimeText(state.currentTime)}
        </span>
        <button
          type="button"
          className="button small primary preview-play"
          disabled={eventCount === 0 || playback.state === 'preparing'}
          onClick={playback.toggle}
          title={t('preview.play_hint')}
          aria-pressed={playing}
          data-testid="play-button"
        >
          {playing ? `⏸ ${t('preview.pause')}` : `▶ ${t('preview.play')}`}
        </button>
        <div className="preview-tools">
          <button
            type="button"
            className={`button small neutral${safeArea ? ' active' : ''}`}
            onClick={() => setSafeArea((shown) => !shown)}
            aria-pressed={safeArea}
            title={t('preview.safe_area_hint')}
            data-testid="safe-area-toggle"
          >
            ▣ {t('preview.safe_area')}
          </button>
          <SaveFrameButton time={state.currentTime} disabled={eventCount === 0} />
        </div>
      </div>
      <div className="preview-notices">
        {playback.state === 'preparing' && (
          <div className="preview-preparing" data-testid="playback-progress">
            <ProgressTrack percent={playback.percent} />
            <span>{t('preview.preparing', { percent: playback.percent })}</span>
            <button
              type="button"
              className="button small neutral"
              onClick={playback.cancel}
              data-testid="cancel-playback-button"
            >
              {t('preview.cancel')}
            </button>
          </div>
        )}
        {offFrame !== null && (
          <div className="preview-caption-warning" role="status" data-testid="caption-warning">
            ⚠ {t('captions.off_frame_here', { text: offFrame })}
          </div>
        )}
        {playback.error !== null && (
          <div className="preview-playback-error" role="alert" data-testid="playback-error">
            {t('preview.play_failed')}: {playback.error}
          </div>
        )}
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
        {playback.url !== null && (
          // The playback copy, shown only while it plays; paused, the still
          // frame of the same instant takes its place.
          <video
            ref={player}
            className={`preview-video${playing ? '' : ' preview-video-hidden'}`}
            src={playback.url}
            preload="auto"
            playsInline
            onEnded={() => playback.stopped()}
            onError={() => playback.stopped(t('preview.play_failed'))}
            data-testid="playback-video"
          />
        )}
        {showImage && !playing && (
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
