import type { CSSProperties, MouseEvent } from 'react';
import type { Event } from '../../models/timeline';
import { BlockTransitions } from './BlockTransitions';
import type { DragMode, EventTimes } from './timelineMath';
import { BLOCK_COLOURS, BLOCK_HEIGHT, BLOCK_TOP, OTHER_BLOCK_COLOUR } from './timelineMath';

interface Props {
  event: Event;
  /** What the block shows, in words. */
  label: string;
  times: EventTimes;
  scale: number;
  dragging: boolean;
  onDragStart: (mode: DragMode, pointerX: number) => void;
}

/**
 * One event on its track, with a resize handle at each end, and its
 * transitions drawn over it.
 */
export function EventBlock({ event, label, times, scale, dragging, onDragStart }: Props) {
  const colour = BLOCK_COLOURS[event.type] ?? OTHER_BLOCK_COLOUR;
  const start = (mode: DragMode) => (e: MouseEvent) => {
    if (e.button !== 0) {
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    onDragStart(mode, e.clientX);
  };
  return (
    <div
      className={`timeline-block${dragging ? ' dragging' : ''}`}
      style={
        {
          left: (times.start / 1000) * scale,
          width: Math.max(1, ((times.end - times.start) / 1000) * scale),
          top: BLOCK_TOP,
          height: BLOCK_HEIGHT,
          '--block-colour': colour.base,
          '--block-hover': colour.hover,
        } as CSSProperties
      }
      title={label}
      onMouseDown={start('move')}
      data-testid="timeline-block"
    >
      <BlockTransitions event={event} times={times} scale={scale} />
      <div className="timeline-handle left" onMouseDown={start('resize-start')} />
      <span className="timeline-block-label">{label}</span>
      <div className="timeline-handle right" onMouseDown={start('resize-end')} />
    </div>
  );
}
