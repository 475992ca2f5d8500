import type { Event } from '../../models/timeline';
import { EventBlock } from './EventBlock';
import type { DragMode, EventTimes } from './timelineMath';
import { TRACK_HEIGHT, readEventTimes } from './timelineMath';
import type { DragState } from './useBlockDrag';

interface Props {
  events: Event[];
  scale: number;
  scrollX: number;
  scrollY: number;
  rangeEnd: number;
  playhead: number | null;
  drag: DragState | null;
  selectedIndex: number | null;
  /** The warning of each event that has one, by its place in the timeline. */
  warnings: ReadonlyMap<number, string>;
  label: string;
  labelOf: (event: Event) => string;
  onDragStart: (index: number, times: EventTimes, mode: DragMode, pointerX: number) => void;
  /** A press on the tracks outside every block. */
  onBackground: () => void;
}

function timesOf(event: Event): EventTimes | null {
  try {
    return readEventTimes(event);
  } catch (error) {
    console.error('Error parsing event times:', error);
    return null;
  }
}

/** One track per event that has readable times, in timeline order, under the playhead. */
export function TimelineTracks(props: Props) {
  const { events, scale, scrollX, scrollY, rangeEnd, playhead, drag, selectedIndex } = props;
  return (
    <div
      className="timeline-tracks"
      role="listbox"
      aria-label={props.label}
      onMouseDown={(event) => {
        if (event.button === 0) {
          props.onBackground();
        }
      }}
    >
      <div style={{ transform: `translateY(${-scrollY}px)` }}>
        {events.map((event, index) => {
          const times = timesOf(event);
          if (times === null) {
            return null;
          }
          return (
            <div key={index} className="timeline-track" style={{ height: TRACK_HEIGHT }}>
              <div
                className="timeline-strip"
                style={{ width: (rangeEnd / 1000) * scale, transform: `translateX(${-scrollX}px)` }}
              >
                <EventBlock
                  event={event}
                  label={props.labelOf(event)}
                  times={times}
                  scale={scale}
                  dragging={drag?.index === index ? drag.mode : null}
                  selected={selectedIndex === index}
                  warning={props.warnings.get(index) ?? null}
                  onDragStart={(mode, x) => props.onDragStart(index, times, mode, x)}
                />
              </div>
            </div>
          );
        })}
      </div>
      {playhead !== null && (
        <div
          className="timeline-playhead"
          style={{ left: playhead }}
          data-testid="timeline-playhead"
        />
      )}
    </div>
  );
}
