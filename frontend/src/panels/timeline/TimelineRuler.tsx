import type { MouseEvent } from 'react';
import { millisecondsToTime } from '../../utils/time';
import { RULER_HEIGHT } from './timelineMath';

interface Props {
  marks: number[];
  scale: number;
  scrollX: number;
  rangeEnd: number;
  playhead: number | null;
  onClick: (event: MouseEvent<HTMLDivElement>) => void;
}

/** The time axis on top of the tracks; a click moves the playhead. */
export function TimelineRuler({ marks, scale, scrollX, rangeEnd, playhead, onClick }: Props) {
  return (
    <div
      className="timeline-ruler"
      style={{ height: RULER_HEIGHT }}
      onClick={onClick}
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
      {playhead !== null && <div className="timeline-playhead" style={{ left: playhead }} />}
    </div>
  );
}
