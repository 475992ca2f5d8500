import { useTranslate } from '../../i18n/i18n';
import type { Event, EventTransition } from '../../models/timeline';
import {
  durationMilliseconds,
  durationText,
  entryChanges,
  fittedInOut,
  transitionName,
} from '../../utils/transitions';
import type { EventTimes } from './timelineMath';

interface Props {
  event: Event;
  times: EventTimes;
  scale: number;
}

function transitionOf(event: Event): EventTransition | undefined {
  if (event.type === 'image') {
    return event.image?.transition;
  }
  return event.type === 'text' ? event.text?.transition : undefined;
}

/**
 * An event's transitions on its block: "in" and "out" as ramps at its ends,
 * as long as they are drawn, and each change between its pictures as a
 * marker across the picture's start. They let the pointer through to the
 * block.
 */
export function BlockTransitions({ event, times, scale }: Props) {
  const { t } = useTranslate();
  const transition = transitionOf(event);
  const length = times.end - times.start;
  const fitted = fittedInOut(
    durationMilliseconds(transition?.in?.duration),
    durationMilliseconds(transition?.out?.duration),
    length,
  );
  const pixels = (milliseconds: number) => (milliseconds / 1000) * scale;
  const changes =
    event.type === 'image' && event.image
      ? entryChanges(event.image.resources ?? [], times.start, times.end).filter(
          (change) => change.half > 0,
        )
      : [];
  const ramp = (side: 'in' | 'out', drawn: number) => {
    const step = transition?.[side];
    if (step === undefined || drawn <= 0) {
      return null;
    }
    const name = `${transitionName(side, step.type, t)} ${durationText(step.duration, t)}`;
    return (
      <div
        className={`timeline-ramp ${side}${fitted.shortened ? ' shortened' : ''}`}
        style={{ width: pixels(drawn) }}
        title={name}
        aria-label={name}
        data-testid={`timeline-ramp-${side}`}
      />
    );
  };
  return (
    <>
      {ramp('in', fitted.in)}
      {ramp('out', fitted.out)}
      {changes.map((change) => {
        const name = `${transitionName('change', change.type, t)} ${t('changes.seconds', { seconds: (2 * change.half) / 1000 })}`;
        return (
          <div
            key={change.index}
            className={`timeline-change${change.shortened ? ' shortened' : ''}`}
            style={{
              left: pixels(change.at - change.half - times.start),
              width: Math.max(2, pixels(2 * change.half)),
            }}
            title={name}
            aria-label={name}
            data-testid="timeline-change-marker"
          />
        );
      })}
    </>
  );
}
