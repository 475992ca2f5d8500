import { useEffect, useId, useRef, useState } from 'react';
import {
  CancelRendering,
  DefaultOutputPath,
  OpenOutputFolder,
  OutputFileExists,
  RenderVideo,
  SelectOutputPath,
} from '../../bridge/backend';
import { useDialogs } from '../../components/dialogs/DialogProvider';
import { RENDER_PROGRESS } from '../../bridge/eventNames';
import { errorCode } from '../../errors/describeError';
import { useTranslate } from '../../i18n/i18n';
import { useRuntimeMode } from '../../shell/runtime';
import { NoticeMessage, noticeFromError } from '../PanelMessage';
import type { Notice } from '../PanelMessage';
import { renderPercentage, renderProgressText, renderSpeed } from '../progressText';
import { ProgressTrack } from '../ProgressTrack';
import { useProgressEvent } from '../useProgressEvent';
import { RenderChoices } from './RenderChoices';
import { VoiceCredits } from '../../voices/VoiceCredits';
import './renderingPanel.css';

/** "video.mp4" → "video-2.mp4" (then -3, ...): the same name with a number. */
export function numberedName(path: string, number: number): string {
  const slash = path.lastIndexOf('/');
  const dot = path.lastIndexOf('.');
  const cut = dot > slash ? dot : path.length;
  return `${path.slice(0, cut)}-${number}${path.slice(cut)}`;
}

/** The first numbered variant of `path` that no file has yet (or `path` itself after 99 tries). */
async function freeName(path: string): Promise<string> {
  for (let number = 2; number < 100; number++) {
    const candidate = numberedName(path, number);
    if (!(await OutputFileExists(candidate))) {
      return candidate;
    }
  }
  return path;
}

/** Chooses the output file and renders the session's timeline into it. */
export function RenderingPanel() {
  const { t } = useTranslate();
  const mode = useRuntimeMode();
  const [outputPath, setOutputPath] = useState('');
  const [rendering, setRendering] = useState(false);
  // The message keeps its key, so that it follows a language switch.
  const [message, setMessage] = useState<Notice | null>(null);
  // The path of the last finished video, for "open folder".
  const [rendered, setRendered] = useState<string | null>(null);
  const progress = useProgressEvent(RENDER_PROGRESS, rendering);
  const fieldId = useId();
  const field = useRef<HTMLInputElement>(null);
  const dialogs = useDialogs();
  const typed = mode === 'browser';

  // A real, writable place is offered until the user chooses another.
  useEffect(() => {
    let current = true;
    DefaultOutputPath()
      .then((path) => {
        if (current && path !== '') {
          setOutputPath((chosen) => (chosen === '' ? path : chosen));
        }
      })
      .catch((error: unknown) => console.error('Failed to get the default output path:', error));
    return () => {
      current = false;
    };
  }, []);

  const selectOutput = async () => {
    try {
      const path = await SelectOutputPath();
      if (path !== '') {
        setOutputPath(path);
        setMessage(null);
      }
    } catch (error) {
      console.error('Failed to select output path:', error);
      setMessage(noticeFromError(error, 'rendering.error_message'));
    }
  };

  // A file already there is replaced only when the user says so; otherwise
  // another name is chosen (in the save dialog, or typed from a suggestion).
  const confirmTarget = async (): Promise<boolean> => {
    const exists = await OutputFileExists(outputPath).catch((error: unknown) => {
      console.warn('Failed to check the output file:', error);
      return false;
    });
    if (!exists) {
      return true;
    }
    const replace = await dialogs.confirm({
      title: t('render.exists_title'),
      message: t('render.exists_message', { path: outputPath }),
      confirmLabel: t('render.replace'),
      cancelLabel: t('render.choose_other'),
      danger: true,
    });
    if (replace) {
      return true;
    }
    if (typed) {
      setOutputPath(await freeName(outputPath));
      field.current?.focus();
      field.current?.select();
    } else {
      await selectOutput();
    }
    return false;
  };

  const render = async () => {
    if (outputPath.trim() === '' || !(await confirmTarget())) {
      return;
    }
    setRendering(true);
    setMessage(null);
    setRendered(null);
    try {
      await RenderVideo(outputPath);
      setMessage({
        type: 'success',
        titleKey: 'rendering.success_message',
        key: 'render.success_with_path',
        values: { path: outputPath },
      });
      setRendered(outputPath);
    } catch (error) {
      // A cancelled rendering is what the user asked for, not a failure.
      if (errorCode(error).code === 'render.cancelled') {
        setMessage({ type: 'info', key: 'rendering.cancelled_message' });
      } else {
        console.error('Failed to render video:', error);
        setMessage(noticeFromError(error, 'rendering.error_message'));
      }
    } finally {
      setRendering(false);
    }
  };

  const cancel = async () => {
    try {
      await CancelRendering();
    } catch (error) {
      console.error('Failed to cancel rendering:', error);
    }
  };
  const speed = progress !== null ? renderSpeed(progress) : null;

  const openFolder =
    rendered !== null && !typed ? (
      <button
        type="button"
        className="button small neutral"
        onClick={() =>
          OpenOutputFolder(rendered).catch((error: unknown) =>
            console.error('Failed to open the folder:', error),
          )
        }
        data-testid="open-folder-button"
      >
        {t('actions.open_folder')}
      </button>
    ) : undefined;

  // A wrong output path is shown at the field it belongs to.
  const atField = message?.field === 'output';

  return (
    <div className="rendering-panel" data-testid="panel-rendering">
      {/* The choices scroll; the outcome and the start button stay in view below them. */}
      <div className="rendering-choices column-panel">
        <div className="field">
          <label htmlFor={fieldId} className="bold">
            {t('rendering.output_path')}
          </label>
          <div className="field-row">
            <input
              id={fieldId}
              ref={field}
              type="text"
              value={outputPath}
              readOnly={!typed}
              placeholder={
                typed ? t('render.typed_placeholder') : t('rendering.select_file_placeholder')
              }
              disabled={rendering}
              aria-invalid={atField}
              onChange={(event) => {
                setOutputPath(event.target.value);
                if (atField) {
                  setMessage(null);
                }
              }}
              data-testid="output-path"
            />
            {!typed && (
              <button
                type="button"
                className="button neutral"
                disabled={rendering}
                onClick={() => void selectOutput()}
                data-testid="select-output-button"
              >
                {t('rendering.select_output')}
              </button>
            )}
          </div>
          {atField && <NoticeMessage notice={message} />}
        </div>
        <RenderChoices disabled={rendering} />
        {rendered !== null && <VoiceCredits video={rendered} />}
      </div>
      <div className="render-actions">
        {!atField && <NoticeMessage notice={message} extra={openFolder} />}
        <button
          type="button"
          className="button primary wide bold"
          disabled={outputPath.trim() === '' || rendering}
          onClick={() => void render()}
          data-testid="render-button"
        >
          {rendering && <span className="spinner small" aria-hidden="true" />}
          {rendering ? t('rendering.rendering') : t('rendering.start_rendering')}
        </button>
        {rendering && progress !== null && (
          <div className="render-progress" data-testid="render-progress">
            <ProgressTrack
              percent={renderPercentage(progress)}
              label={renderProgressText(progress, t)}
            />
            <div className="progress-stage">
              {renderProgressText(progress, t)}
              {speed !== null && (
                <span data-testid="render-time-left"> · {t('rendering.time_left', speed)}</span>
              )}
            </div>
          </div>
        )}
        {rendering && (
          <button
            type="button"
            className="button neutral wide"
            onClick={() => void cancel()}
            data-testid="cancel-render-button"
          >
            {t('rendering.cancel')}
          </button>
        )}
      </div>
    </div>
  );
}
