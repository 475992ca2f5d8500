import './timelineEditor.css';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslate } from '../../i18n/i18n';
import type { Event } from '../../models/timeline';
import { useCaptionCheck } from '../../stores/CaptionCheckContext';
import { useProblems } from '../../stores/ProblemsContext';
import { describeProblem } from '../problems/describeProblem';
import { useProjectSettingContext } from '../../stores/ProjectSettingContext';
import { useResourcesContext } from '../../stores/ResourcesContext';
import { useTimelineContext } from '../../stores/TimelineContext';
import { useTimelineSelection } from '../../stores/TimelineSelectionContext';
import { isTyping } from '../../utils/keys';
import { TimelineRuler } from './TimelineRuler';
import { TimelineToolbar } from './TimelineToolbar';
import { TransitionForm } from './TransitionForm';
import { ClipForm } from './ClipForm';
import { SoundForm } from './SoundForm';
import { staleSpeechLines } from '../../voices/voices';
import { useStoreEvent } from './useStoreEvent';
import { TimelineTracks } from './TimelineTracks';
import type { EventTimes, TimeRange } from './timelineMath';
import {
  BUTTON_ZOOM,
  TRACK_HEIGHT,
  ZOOM_IN,
  ZOOM_OUT,
  blockLabel,
  computeTimeRange,
  fitRange,
  readEventTimes,
  rulerClickTime,
  rulerMarks,
} from './timelineMath';
import { useBlockDrag } from './useBlockDrag';
import { useSelectionKeys } from './useSelectionKeys';
import { useTimelineView } from './useTimelineView';
import { formerName, rememberNames } from '../resources/resourceName';

const LOG = '[TimelineEditor]';

function useElementSize(element: HTMLElement | null): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    if (element === null) {
      return;
    }
    const measure = () => {
      const box = element.getBoundingClientRect();
      setSize((current) =>
        current.width === box.width && current.height === box.height
          ? current
          : { width: box.width, height: box.height },
      );
    };
    measure();
    if (typeof ResizeObserver === 'undefined') {
      return;
    }
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return size;
}

/** The timeline as one track per event on a zoomable time axis. */
export function TimelineEditor() {
  const { t } = useTranslate();
  const { state, setCurrentTime } = useTimelineContext();
  const { state: resources } = useResourcesContext();
  const { state: projectSetting } = useProjectSettingContext();
  const { selectedIndex, select } = useTimelineSelection();
  const storeEvent = useStoreEvent();
  const fps = projectSetting.projectSetting?.video?.fps ?? 0;
  const frameMs = fps > 0 ? 1000 / fps : 0;
  const [editor, setEditor] = useState<HTMLDivElement | null>(null);
  const [tracks, setTracks] = useState<HTMLDivElement | null>(null);
  const { width } = useElementSize(editor);
  const { height: tracksHeight } = useElementSize(tracks);

  const range = useMemo(() => {
    const computed = computeTimeRange(state.timeline);
    console.debug(`${LOG} time range`, computed);
    return computed;
  }, [state.timeline]);
  const events = useMemo(() => state.timeline?.timeline ?? [], [state.timeline]);
  const videoSpan = useMemo(() => fitRange(state.timeline), [state.timeline]);

  // The scale of the view in force when the pointer moves.
  const scale = useRef(1);
  const playheadTime = useRef(state.currentTime);
  useLayoutEffect(() => {
    playheadTime.current = state.currentTime;
  });
  const { drag, start } = useBlockDrag({ scale, playhead: playheadTime, frameMs });
  // While a block is dragged the fitted view keeps the span it had.
  const [dragRange, setDragRange] = useState<TimeRange | null>(null);
  if (drag === null && dragRange !== null) {
    setDragRange(null);
  } else if (drag !== null && dragRange === null) {
    setDragRange(videoSpan);
  }
  const { view, ready, fitted, fit, zoom, scrollBy, reveal } = useTimelineView(
    width,
    dragRange ?? videoSpan,
    events.length > 0,
    events.length * TRACK_HEIGHT,
    tracksHeight,
  );
  useLayoutEffect(() => {
    scale.current = view.scale;
  });

  const nameOf = useMemo(() => {
    rememberNames(resources.resources);
    const names = new Map(resources.resources.map((resource) => [resource.id, resource.name]));
    return (id: string) => {
      const name = names.get(id);
      if (name !== undefined) {
        return name;
      }
      const former = formerName(id);
      return former === undefined ? undefined : t('editor.removed_resource', { name: former });
    };
  }, [resources.resources, t]);
  const clipLengthOf = useMemo(() => {
    const lengths = new Map(
      resources.resources.map((resource) => [resource.id, resource.video?.meta?.duration]),
    );
    return (id: string) => lengths.get(id);
  }, [resources.resources]);
  const soundLengthOf = useMemo(() => {
    const lengths = new Map(
      resources.resources.map((resource) => [resource.id, resource.audio?.meta?.duration]),
    );
    return (id: string) => lengths.get(id);
  }, [resources.resources]);
  const labelOf = useCallback((event: Event) => blockLabel(event, nameOf, t), [nameOf, t]);
  const onKeyDown = useSelectionKeys({ frameMs, labelOf });
  const { overflowing } = useCaptionCheck();
  const { byEvent } = useProblems();
  const stale = useMemo(
    () => staleSpeechLines(state.timeline, resources.resources, projectSetting.projectSetting),
    [state.timeline, resources.resources, projectSetting.projectSetting],
  );
  const warnings = useMemo(
    () =>
      new Map([
        ...stale.map((index): [number, string] => [index, t('voices.stale_block')]),
        ...[...overflowing.keys()].map((index): [number, string] => [
          index,
          t('captions.off_frame'),
        ]),
        ...[...byEvent.entries()]
          .filter(([index]) => !overflowing.has(index))
          .map(([index, list]): [number, string] => [
            index,
            t('problems.block_mark', {
              list: list.map((problem) => describeProblem(problem, t)).join(' '),
            }),
          ]),
      ]),
    [overflowing, stale, byEvent, t],
  );

  // A block selected from elsewhere (a problem, the keys) is scrolled into
  // view, through the editor's own scrolling: the tracks hide their overflow.
  const revealRef = useRef(reveal);
  useLayoutEffect(() => {
    revealRef.current = reveal;
  });
  useEffect(() => {
    const event = selectedIndex !== null ? events[selectedIndex] : undefined;
    if (selectedIndex === null || event === undefined) {
      return;
    }
    let times: EventTimes | null;
    try {
      times = readEventTimes(event);
    } catch {
      times = null; // a refused time text: the track alone is shown
    }
    revealRef.current(selectedIndex * TRACK_HEIGHT, (selectedIndex + 1) * TRACK_HEIGHT, times);
    // Only a new selection moves the view; edits of the selected block do not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedIndex]);

  const viewRef = useRef(view);
  useLayoutEffect(() => {
    viewRef.current = view;
  });
  const timeAt = useCallback(
    (clientX: number) => {
      const left = editor?.getBoundingClientRect().left ?? 0;
      const { scrollX, scale } = viewRef.current;
      return rulerClickTime(clientX - left, scrollX, scale, range.end);
    },
    [editor, range.end],
  );

  // Zoom from the buttons keeps the playhead where it is when it is in view,
  // otherwise the middle of the editor.
  const zoomButton = (factor: number) => {
    const playheadX = (state.currentTime / 1000) * view.scale - view.scrollX;
    const anchor = playheadX >= 0 && playheadX <= width ? playheadX : width / 2;
    zoom(factor, anchor);
  };

  // Wheel: Ctrl zooms around the pointer, Shift scrolls sideways, otherwise
  // the tracks scroll (and a sideways swipe scrolls sideways).
  useEffect(() => {
    if (editor === null) {
      return;
    }
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      console.debug(`${LOG} wheel`, event.deltaX, event.deltaY, event.ctrlKey, event.shiftKey);
      if (event.ctrlKey) {
        const left = editor.getBoundingClientRect().left;
        zoom(event.deltaY > 0 ? ZOOM_OUT : ZOOM_IN, event.clientX - left);
      } else if (event.shiftKey) {
        scrollBy(event.deltaY !== 0 ? event.deltaY : event.deltaX, 0);
      } else {
        scrollBy(event.deltaX, event.deltaY);
      }
    };
    editor.addEventListener('wheel', onWheel, { passive: false });
    return () => editor.removeEventListener('wheel', onWheel);
  }, [editor, zoom, scrollBy]);

  // F fits the whole video, wherever the focus is but in a text field.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (
        (event.key === 'f' || event.key === 'F') &&
        !event.ctrlKey &&
        !event.metaKey &&
        !event.altKey &&
        !isTyping(event.target)
      ) {
        event.preventDefault();
        fit();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [fit]);

  const marks = ready ? rulerMarks(width, view.scale, view.scrollX, range.end) : [];
  // The playhead shows the time the preview shows.
  const playhead = ready ? (state.currentTime / 1000) * view.scale - view.scrollX : null;

  return (
    <div
      className="timeline-editor"
      ref={setEditor}
      // Focused by a click on a block, so that the keys act on the selection.
      tabIndex={0}
      onKeyDown={onKeyDown}
      data-testid="timeline-editor"
    >
      <TimelineToolbar
        fitted={fitted}
        onZoomOut={() => zoomButton(1 / BUTTON_ZOOM)}
        onFit={fit}
        onZoomIn={() => zoomButton(BUTTON_ZOOM)}
      />
      {selectedIndex !== null && events[selectedIndex] !== undefined && (
        // The selected block's forms give up height before the tracks do.
        <div className="timeline-block-forms">
          <TransitionForm
            key={selectedIndex}
            event={events[selectedIndex]}
            nameOf={nameOf}
            onChange={(changed) => storeEvent(selectedIndex, changed)}
          />
          <ClipForm
            key={`clips-${selectedIndex}`}
            event={events[selectedIndex]}
            nameOf={nameOf}
            lengthOf={clipLengthOf}
            onChange={(changed) => storeEvent(selectedIndex, changed)}
          />
        </div>
      )}
      {selectedIndex !== null && events[selectedIndex] !== undefined && (
        <SoundForm
          key={`sound-${selectedIndex}`}
          event={events[selectedIndex]}
          lengthOf={soundLengthOf}
          onChange={(changed) => storeEvent(selectedIndex, changed)}
        />
      )}
      <TimelineRuler
        marks={marks}
        scale={view.scale}
        scrollX={view.scrollX}
        rangeEnd={range.end}
        playhead={playhead}
        timeAt={timeAt}
        onTime={setCurrentTime}
      />
      <div className="timeline-tracks-area" ref={setTracks}>
        <TimelineTracks
          events={events}
          scale={view.scale}
          scrollX={view.scrollX}
          scrollY={view.scrollY}
          rangeEnd={range.end}
          playhead={playhead}
          drag={drag}
          selectedIndex={selectedIndex}
          warnings={warnings}
          label={t('timeline.title')}
          labelOf={labelOf}
          onDragStart={(index, times, mode, pointerX) => {
            select(index);
            editor?.focus({ preventScroll: true });
            start(index, times, mode, pointerX);
          }}
          onBackground={() => select(null)}
        />
      </div>
      {/* Later reloads (after every save) keep the tracks on show. */}
      {state.isLoading && state.timeline === null && (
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
