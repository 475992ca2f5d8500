import type { Event } from '../../models/timeline';
import { EventBlock } from './EventBlock';
import type { DragMode, EventTimes } from './timelineMath';
import { TRACK_HEIGHT, readEventTimes } from './timelineMath';

interface Props {
  events: Event[];
  scale: number;
  scrollX: number;
  scrollY: number;
  rangeEnd: number;
  playhead: number | null;
  draggingIndex: number | null;
  labelOf: (event: Event) => string;
  onDragStart: (index: number, times: EventTimes, mode: DragMode, pointerX: number) => void;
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
  const { events, scale, scrollX, scrollY, rangeEnd, playhead, draggingIndex, labelOf } = props;
  return (
    <div className="timeline-tracks">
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
                  label={labelOf(event)}
                  times={times}
                  scale={scale}
                  dragging={draggingIndex === index}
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
