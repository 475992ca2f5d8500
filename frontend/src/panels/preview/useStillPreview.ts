import { useCallback, useEffect, useRef, useState } from 'react';
import { RenderFrame, RenderFrameWithSafeArea } from '../../bridge/backend';
import { messageOr } from '../../utils/errors';
import { millisecondsToTime } from '../../utils/time';
import { pngObjectUrl } from './framePicture';

// The still preview: one frame of the stored project at the playhead, drawn
// again whenever the time or anything the frame depends on changes. Playback
// can sit beside it; this module only knows still frames.

export interface StillPreview {
  /** The address of the latest frame shown; null before the first one. */
  imageUrl: string | null;
  /** True while a frame is being drawn. */
  isLoading: boolean;
  error: string | null;
}

/** What a frame is asked for: the instant, the overlay and the documents' version. */
interface Wanted {
  time: number;
  safeArea: boolean;
  version: number;
}

const sameWanted = (a: Wanted | null, b: Wanted) =>
  a !== null && a.time === b.time && a.safeArea === b.safeArea && a.version === b.version;

/**
 * Asks for the frame at `time` (milliseconds) as soon as the time or any of
 * `sources` (the documents the frame is drawn from) changes, with the safe
 * area drawn over it when `safeArea` is set. At most one frame is drawn at a
 * time: while one is on its way, newer times only note the latest, which is
 * asked for when the answer comes (if it still differs from what was
 * asked). So while the playhead is dragged the picture follows it as fast
 * as frames are drawn, and always ends on the frame where it stopped.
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
  const shown = useRef<string | null>(null);
  // The frame wanted now, the one last asked for, and whether one is on its way.
  const wanted = useRef<Wanted | null>(null);
  const asked = useRef<Wanted | null>(null);
  const inFlight = useRef(false);
  // Bumped when the preview stops wanting frames: answers from before are dropped.
  const epoch = useRef(0);
  const version = useRef(0);
  const lastSources = useRef<readonly unknown[]>(sources);

  // Asks for the wanted frame, then for each newer one noted meanwhile,
  // until the frame asked for last is the one wanted.
  const pump = useCallback(async () => {
    if (inFlight.current) {
      return;
    }
    inFlight.current = true;
    try {
      for (;;) {
        const want = wanted.current;
        if (want === null || sameWanted(asked.current, want)) {
          break;
        }
        asked.current = want;
        const started = epoch.current;
        setIsLoading(true);
        setError(null);
        try {
          const text = millisecondsToTime(want.time);
          console.log('[PreviewPanel] Rendering frame at time: ' + text);
          const base64 = await (want.safeArea ? RenderFrameWithSafeArea(text) : RenderFrame(text));
          if (started !== epoch.current) {
            continue;
          }
          const url = pngObjectUrl(base64);
          if (shown.current !== null) {
            URL.revokeObjectURL(shown.current);
          }
          shown.current = url;
          setImageUrl(url);
          console.log('[PreviewPanel] Successfully rendered frame for time: ' + text);
        } catch (failure) {
          if (started === epoch.current) {
            console.error('[PreviewPanel] Failed to render frame:', failure);
            setError(messageOr(failure, 'Unknown error'));
          }
        }
      }
    } finally {
      inFlight.current = false;
      setIsLoading(false);
    }
  }, []);

  useEffect(() => {
    if (sources.some((source, i) => source !== lastSources.current[i])) {
      lastSources.current = sources;
      version.current += 1;
    }
    if (!enabled) {
      // Whatever is still on its way is no longer wanted, and the next frame
      // is asked for afresh.
      epoch.current += 1;
      wanted.current = null;
      asked.current = null;
      return;
    }
    wanted.current = { time, safeArea, version: version.current };
    void pump();
    // The sources are compared one by one: any new document redraws.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [time, enabled, safeArea, pump, ...sources]);

  useEffect(
    () => () => {
      epoch.current += 1;
      wanted.current = null;
      if (shown.current !== null) {
        URL.revokeObjectURL(shown.current);
      }
    },
    [],
  );

  return { imageUrl, isLoading: enabled && isLoading, error };
}
