import { useCallback, useMemo, useState } from 'react';
import type { TimeRange, View } from './timelineMath';
import { BASE_SCALE, fitView, zoomAt } from './timelineMath';

// The editor's view: how many pixels a second takes and how far it is
// scrolled. It starts fitted to the whole video and stays fitted (following
// the editor's width and the video's length) until the user zooms or scrolls
// sideways; Fit returns to it. A timeline that gets its first events is
// always fitted, so a freshly generated video fills the view.

export interface TimelineView {
  view: View;
  /** False until the editor has a width to fit the view to. */
  ready: boolean;
  fitted: boolean;
  fit: () => void;
  /** Zooms by `factor` around `anchorX`, pixels from the editor's left edge. */
  zoom: (factor: number, anchorX: number) => void;
  scrollBy: (dx: number, dy: number) => void;
  /**
   * Scrolls the track from `top` to `bottom` (pixels in the tracks) into the
   * middle of the view unless it is in view, and, when its times are given,
   * brings the start of its span (milliseconds) into view.
   */
  reveal: (top: number, bottom: number, times: { start: number; end: number } | null) => void;
}

interface Sideways {
  scale: number;
  scrollX: number;
}

/**
 * `fitRange` is the span the fitted view shows; the caller keeps it still
 * while a block is dragged, so that the block stays under the pointer.
 */
export function useTimelineView(
  width: number,
  fitRange: TimeRange,
  hasEvents: boolean,
  contentHeight: number,
  visibleHeight: number,
): TimelineView {
  // Null while the view is fitted.
  const [manual, setManual] = useState<Sideways | null>(null);
  const [scrollY, setScrollY] = useState(0);
  const [hadEvents, setHadEvents] = useState(hasEvents);
  if (hasEvents !== hadEvents) {
    setHadEvents(hasEvents);
    if (hasEvents) {
      setManual(null);
    }
  }

  const ready = width > 0;
  const fitted = useMemo(
    () => (ready ? fitView(width, fitRange) : { scale: BASE_SCALE, scrollX: 0, scrollY: 0 }),
    [ready, width, fitRange],
  );
  const maxScrollY = Math.max(0, contentHeight - visibleHeight);
  // Tracks removed by an undo or an edit never leave the view scrolled past the last one.
  const shownScrollY = Math.min(scrollY, maxScrollY);
  const sideways = manual ?? fitted;
  const view = useMemo<View>(
    () => ({ scale: sideways.scale, scrollX: sideways.scrollX, scrollY: shownScrollY }),
    [sideways.scale, sideways.scrollX, shownScrollY],
  );

  const fit = useCallback(() => setManual(null), []);

  const zoom = useCallback(
    (factor: number, anchorX: number) => {
      setManual((current) => {
        const from = current ?? fitted;
        const zoomed = zoomAt({ ...from, scrollY: 0 }, factor, anchorX, fitted.scale);
        return { scale: zoomed.scale, scrollX: zoomed.scrollX };
      });
    },
    [fitted],
  );

  const scrollBy = useCallback(
    (dx: number, dy: number) => {
      if (dx !== 0) {
        setManual((current) => {
          const from = current ?? fitted;
          return { scale: from.scale, scrollX: Math.max(0, from.scrollX + dx) };
        });
      }
      if (dy !== 0) {
        setScrollY((current) =>
          Math.min(Math.max(0, Math.min(current, maxScrollY) + dy), maxScrollY),
        );
      }
    },
    [fitted, maxScrollY],
  );

  const reveal = useCallback(
    (top: number, bottom: number, times: { start: number; end: number } | null) => {
      setScrollY((current) => {
        const shown = Math.min(current, maxScrollY);
        if (top >= shown && bottom <= shown + visibleHeight) {
          return current;
        }
        // Into the middle, so that it stays in view when the forms of the
        // selected block take some of the height. Kept beyond the end of
        // the tracks: the view stops there, and the track still reaches the
        // middle once the forms have made the view shorter.
        return Math.max(0, top - (visibleHeight - (bottom - top)) / 2);
      });
      if (times === null || width <= 0) {
        return;
      }
      setManual((current) => {
        if (current === null) {
          return current; // the fitted view shows the whole video
        }
        const from = (times.start / 1000) * current.scale;
        const to = (times.end / 1000) * current.scale;
        if (from >= current.scrollX && to <= current.scrollX + width) {
          return current;
        }
        // Its start a tenth of the width in from the left.
        return { scale: current.scale, scrollX: Math.max(0, from - width / 10) };
      });
    },
    [maxScrollY, visibleHeight, width],
  );

  return { view, ready, fitted: manual === null, fit, zoom, scrollBy, reveal };
}
