import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { MouseEvent as ReactMouseEvent } from 'react';
import { useTranslate } from '../../i18n/i18n';
import { Event } from '../../models/timeline';
import { useTimelineContext } from '../../stores/TimelineContext';
import { millisecondsToTime } from '../../utils/time';
import { TimelineRuler } from './TimelineRuler';
import { TimelineTracks } from './TimelineTracks';
import type { DragMode, DragOrigin, EventTimes } from './timelineMath';
import {
  BASE_SCALE,
  ZOOM_IN,
  ZOOM_OUT,
  clampScale,
  computeTimeRange,
  dragTimes,
  initialScale,
  rulerClickTime,
  rulerMarks,
  timedMember,
} from './timelineMath';

interface ViewState {
  scale: number;
  scrollX: number;
  scrollY: number;
  currentTime: number;
}

interface Drag extends DragOrigin {
  index: number;
}

const LOG = '[TimelineEditor]';

/** A copy of the event with new times in the member of its type. */
function withTimes(event: Event, times: EventTimes): Event {
  const copy = Event.createFrom(JSON.parse(JSON.stringify(event)) as unknown);
  const member = timedMember(copy);
  if (member !== undefined) {
    member.startTime = millisecondsToTime(times.start);
    member.endTime = millisecondsToTime(times.end);
  }
  return copy;
}

/** The timeline as one track per event on a zoomable time axis. */
export function TimelineEditor() {
  const { t } = useTranslate();
  const { state, setCurrentTime, updateEvent } = useTimelineContext();
  const editorRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<ViewState>({
    scale: BASE_SCALE,
    scrollX: 0,
    scrollY: 0,
    currentTime: 0,
  });
  const baseScale = useRef(BASE_SCALE);
  const [initialised, setInitialised] = useState(false);
  const [width, setWidth] = useState(0);
  const [drag, setDrag] = useState<Drag | null>(null);

  const range = useMemo(() => {
    const computed = computeTimeRange(state.timeline);
    console.debug(`${LOG} time range`, computed);
    return computed;
  }, [state.timeline]);

  // Keep the measured width for the ruler marks.
  useLayoutEffect(() => {
    const element = editorRef.current;
    if (element === null) {
      return;
    }
    const measure = () => setWidth(element.getBoundingClientRect().width);
    measure();
    if (typeof ResizeObserver === 'undefined') {
      return;
    }
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // The initial view, once, as soon as a timeline (even an empty one) exists.
  useLayoutEffect(() => {
    if (initialised || state.timeline === null || editorRef.current === null) {
      return;
    }
    const measured = editorRef.current.getBoundingClientRect().width;
    // A hidden editor reads 0; the ruler's own fallback width keeps the figures finite.
    const editorWidth = measured > 0 ? measured : 800;
    const scale = initialScale(editorWidth, range);
    console.debug(`${LOG} scale ${scale} px/s for width ${editorWidth}`);
    baseScale.current = scale;
    setView({ scale, scrollX: (range.start / 1000) * scale, scrollY: 0, currentTime: range.start });
    setInitialised(true);
    console.debug(`${LOG} initialised`, range);
  }, [initialised, state.timeline, range]);

  // Wheel: Ctrl zooms, Shift scrolls sideways, otherwise the tracks scroll.
  useEffect(() => {
    const element = editorRef.current;
    if (element === null) {
      return;
    }
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      console.debug(`${LOG} wheel`, event.deltaX, event.deltaY, event.ctrlKey, event.shiftKey);
      if (event.ctrlKey) {
        const factor = event.deltaY > 0 ? ZOOM_OUT : ZOOM_IN;
        setView((v) => ({ ...v, scale: clampScale(v.scale * factor, baseScale.current) }));
      } else if (event.shiftKey) {
        const delta = event.deltaY !== 0 ? event.deltaY : event.deltaX;
        setView((v) => ({ ...v, scrollX: Math.max(0, v.scrollX + delta) }));
        console.debug(`${LOG} scroll x by ${delta}`);
      } else {
        setView((v) => ({ ...v, scrollY: Math.max(0, v.scrollY + event.deltaY) }));
        console.debug(`${LOG} scroll y by ${event.deltaY}`);
      }
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => element.removeEventListener('wheel', onWheel);
  }, []);

  const onRulerClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    const left = editorRef.current?.getBoundingClientRect().left ?? 0;
    const time = rulerClickTime(event.clientX - left, view.scrollX, view.scale, range.end);
    setView((v) => ({ ...v, currentTime: time }));
    setCurrentTime(time);
  };

  const events = useMemo(() => state.timeline?.timeline ?? [], [state.timeline]);

  const onDragStart = useCallback(
    (index: number, times: EventTimes, mode: DragMode, pointerX: number) =>
      setDrag({ index, mode, pointerX, start: times.start, end: times.end }),
    [],
  );

  // While dragging, every pointer move on the page updates the event's copy.
  useEffect(() => {
    if (drag === null) {
      return;
    }
    const onMove = (event: MouseEvent) => {
      const original = events[drag.index];
      if (original === undefined) {
        return;
      }
      updateEvent(drag.index, withTimes(original, dragTimes(drag, event.clientX, view.scale)));
    };
    const onUp = () => setDrag(null);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, [drag, events, updateEvent, view.scale]);

  const marks = initialised ? rulerMarks(width, view.scale, view.scrollX, range.end) : [];
  const playhead = initialised ? (view.currentTime / 1000) * view.scale - view.scrollX : null;

  return (
    <div className="timeline-editor" ref={editorRef} data-testid="timeline-editor">
      <TimelineRuler
        marks={marks}
        scale={view.scale}
        scrollX={view.scrollX}
        rangeEnd={range.end}
        playhead={playhead}
        onClick={onRulerClick}
      />
      <TimelineTracks
        events={events}
        scale={view.scale}
        scrollX={view.scrollX}
        scrollY={view.scrollY}
        rangeEnd={range.end}
        draggingIndex={drag?.index ?? null}
        onDragStart={onDragStart}
      />
      {state.isLoading && (
        <div className="timeline-cover">
          <span>{t('timeline.loading')}</span>
        </div>
      )}
      {state.error !== null && (
        <div className="timeline-error" role="alert">
          {t('timeline.error')}: {state.error}
        </div>
      )}
    </div>
  );
}
