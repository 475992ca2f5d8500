import { useCallback, useEffect, useRef, useState } from 'react';
import { RenderFrame, RenderFrameWithSafeArea } from '../../bridge/backend';
import { messageOr } from '../../utils/errors';
import { millisecondsToTime } from '../../utils/time';
import { pngObjectUrl } from './framePicture';

// The still preview: one frame of the stored project at the playhead, drawn
// again whenever the time or anything the frame depends on changes. Playback
// can sit beside it; this module only knows still frames.

export const PREVIEW_DEBOUNCE_MS = 200;

export interface StillPreview {
  /** The address of the latest frame shown; null before the first one. */
  imageUrl: string | null;
  /** True while the latest request is being answered. */
  isLoading: boolean;
  error: string | null;
}

/**
 * Asks for the frame at `time` (milliseconds) 200 ms after the last change of
 * the time or of any of `sources` (the documents the frame is drawn from),
 * with the safe area drawn over it when `safeArea` is set. An answer to an
 * older request than the latest is dropped, so a slow frame never replaces a
 * newer one.
 */
export function useStillPreview(
  time: number,
  sources: readonly unknown[],
  enabled: boolean,
  safeArea = false,
): StillPreview {
  const [imageUrl, setImageUrl] = useState<string | null>(null);
  const [isLoading, setIsLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(0);
  const shown = useRef<string | null>(null);

  const request = useCallback(async (milliseconds: number, withSafeArea: boolean) => {
    const number = ++latest.current;
    const isLatest = () => number === latest.current;
    setIsLoading(true);
    setError(null);
    try {
      const text = millisecondsToTime(milliseconds);
      console.log('[PreviewPanel] Rendering frame at time: ' + text);
      const base64 = await (withSafeArea ? RenderFrameWithSafeArea(text) : RenderFrame(text));
      if (!isLatest()) {
        return;
      }
      const url = pngObjectUrl(base64);
      if (shown.current !== null) {
        URL.revokeObjectURL(shown.current);
      }
      shown.current = url;
      setImageUrl(url);
      console.log('[PreviewPanel] Successfully rendered frame for time: ' + text);
    } catch (failure) {
      if (isLatest()) {
        console.error('[PreviewPanel] Failed to render frame:', failure);
        setError(messageOr(failure, 'Unknown error'));
      }
    } finally {
      if (isLatest()) {
        setIsLoading(false);
      }
    }
  }, []);

  useEffect(() => {
    if (!enabled) {
      // Whatever is still on its way is no longer wanted.
      latest.current += 1;
      return;
    }
    const timer = setTimeout(() => void request(time, safeArea), PREVIEW_DEBOUNCE_MS);
    return () => clearTimeout(timer);
    // The sources are compared one by one: any new document redraws.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [time, enabled, safeArea, request, ...sources]);

  useEffect(
    () => () => {
      latest.current += 1;
      if (shown.current !== null) {
        URL.revokeObjectURL(shown.current);
      }
    },
    [],
  );

  return { imageUrl, isLoading: enabled && isLoading, error };
}
