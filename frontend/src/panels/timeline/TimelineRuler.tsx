import { useEffect, useState } from 'react';
import type { MouseEvent as ReactMouseEvent } from 'react';
import { millisecondsToTime } from '../../utils/time';
import { RULER_HEIGHT } from './timelineMath';

interface Props {
  marks: number[];
  scale: number;
  scrollX: number;
  rangeEnd: number;
  playhead: number | null;
  /** The time under a pointer x (a client coordinate). */
  timeAt: (clientX: number) => number;
  onTime: (milliseconds: number) => void;
}

/**
 * The time axis on top of the tracks. Pressing on it moves the playhead there,
 * and dragging along it scrubs. The playhead's head sits below the mark
 * labels, so it never hides one.
 */
export function TimelineRuler({
  marks,
  scale,
  scrollX,
  rangeEnd,
  playhead,
  timeAt,
  onTime,
}: Props) {
  const [scrubbing, setScrubbing] = useState(false);

  useEffect(() => {
    if (!scrubbing) {
      return;
    }
    const onMove = (event: MouseEvent) => onTime(timeAt(event.clientX));
    const onUp = () => setScrubbing(false);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, [scrubbing, timeAt, onTime]);

  const onMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) {
      return;
    }
    event.preventDefault();
    onTime(timeAt(event.clientX));
    setScrubbing(true);
  };

  return (
    <div
      className="timeline-ruler"
      style={{ height: RULER_HEIGHT }}
      onMouseDown={onMouseDown}
      data-testid="timeline-ruler"
    >
      <div
        className="timeline-strip"
        style={{ width: (rangeEnd / 1000) * scale, transform: `translateX(${-scrollX}px)` }}
      >
        {marks.map((mark) => (
          <div key={mark} className="timeline-mark" style={{ left: (mark / 1000) * scale }}>
            <span className="timeline-mark-label">{millisecondsToTime(mark)}</span>
          </div>
        ))}
      </div>
      {playhead !== null && (
        <div className="timeline-playhead-head" style={{ left: playhead }} aria-hidden="true" />
      )}
    </div>
  );
}
