import type { CSSProperties, MouseEvent } from 'react';
import type { Event } from '../../models/timeline';
import { BlockTransitions } from './BlockTransitions';
import { millisecondsToTime } from '../../utils/time';
import type { DragMode, EventTimes } from './timelineMath';
import { BLOCK_COLOURS, BLOCK_HEIGHT, BLOCK_TOP, OTHER_BLOCK_COLOUR } from './timelineMath';

interface Props {
  event: Event;
  /** What the block shows, in words. */
  label: string;
  times: EventTimes;
  scale: number;
  /** The edge being dragged, or the whole block; null while not dragged. */
  dragging: DragMode | null;
  selected: boolean;
  /** Why the block deserves a look (a caption that runs off the frame), or null. */
  warning: string | null;
  onDragStart: (mode: DragMode, pointerX: number) => void;
}

/** The time a drag has reached: the dragged edge, or both edges of a moved block. */
function dragTimeText(mode: DragMode, times: EventTimes): string {
  switch (mode) {
    case 'resize-start':
      return millisecondsToTime(times.start);
    case 'resize-end':
      return millisecondsToTime(times.end);
    case 'move':
      return `${millisecondsToTime(times.start)} – ${millisecondsToTime(times.end)}`;
  }
}

/**
 * One event on its track, with a resize handle at each end, and its
 * transitions drawn over it.
 */
export function EventBlock(props: Props) {
  const { event, label, times, scale, dragging, selected, warning, onDragStart } = props;
  const colour = BLOCK_COLOURS[event.type] ?? OTHER_BLOCK_COLOUR;
  const start = (mode: DragMode) => (e: MouseEvent) => {
    if (e.button !== 0) {
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    onDragStart(mode, e.clientX);
  };
  const classes = ['timeline-block'];
  if (dragging !== null) {
    classes.push('dragging');
  }
  if (selected) {
    classes.push('selected');
  }
  if (warning !== null) {
    classes.push('warned');
  }
  return (
    <div
      className={classes.join(' ')}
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
      role="option"
      aria-selected={selected}
      title={warning === null ? label : `${label}\n⚠ ${warning}`}
      onMouseDown={start('move')}
      data-testid="timeline-block"
    >
      <BlockTransitions event={event} times={times} scale={scale} />
      <div className="timeline-handle left" onMouseDown={start('resize-start')} />
      {warning !== null && (
        <span className="timeline-block-warning" aria-label={warning} data-testid="block-warning">
          ⚠
        </span>
      )}
      <span className="timeline-block-label">{label}</span>
      <div className="timeline-handle right" onMouseDown={start('resize-end')} />
      {dragging !== null && (
        <span
          className={`timeline-drag-time ${dragging}`}
          role="status"
          data-testid="timeline-drag-time"
        >
          {dragTimeText(dragging, times)}
        </span>
      )}
    </div>
  );
}
