import { Event, EventTransition, Transition } from '../../models/timeline';
import type { ImageResource } from '../../models/timeline';
import { millisecondsToTime } from '../../utils/time';
import { durationMilliseconds } from '../../utils/transitions';

// Changing the transitions of one event, as the block's form does: always on
// a copy, and leaving the member out entirely once nothing is set, so that a
// document goes back to its earlier bytes.

/** A transition as the form holds it: a kind, or none, and seconds. */
export interface TransitionChoice {
  type: string | null;
  seconds: number;
}

/** How long a transition lasts when it is first chosen. */
export const DEFAULT_SECONDS = 0.5;

export function choiceOf(transition: Transition | undefined): TransitionChoice {
  return transition === undefined
    ? { type: null, seconds: DEFAULT_SECONDS }
    : { type: transition.type, seconds: durationMilliseconds(transition.duration) / 1000 };
}

function transitionFrom(choice: TransitionChoice): Transition | undefined {
  if (choice.type === null) {
    return undefined;
  }
  return Transition.createFrom({
    type: choice.type,
    duration: millisecondsToTime(Math.round(Math.max(0, choice.seconds) * 1000)),
  });
}

function copyOf(event: Event): Event {
  return Event.createFrom(JSON.parse(JSON.stringify(event)) as unknown);
}

/** The member that carries an event's "in" and "out": its image or its text. */
function withInOut(event: Event): { transition?: EventTransition } | undefined {
  if (event.type === 'image') {
    return event.image;
  }
  return event.type === 'text' ? event.text : undefined;
}

/** Whether the event can appear and disappear by a transition. */
export function hasInOut(event: Event): boolean {
  return withInOut(event) !== undefined;
}

/** A copy of the event with its "in" or "out" set (or taken away). */
export function withEventTransition(
  event: Event,
  side: 'in' | 'out',
  choice: TransitionChoice,
): Event {
  const copy = copyOf(event);
  const member = withInOut(copy);
  if (member === undefined) {
    return copy;
  }
  const transition = EventTransition.createFrom(member.transition ?? {});
  transition[side] = transitionFrom(choice);
  member.transition =
    transition.in === undefined && transition.out === undefined ? undefined : transition;
  return copy;
}

/** A copy of the image event with the change into its entry `index` set (or taken away). */
export function withEntryTransition(event: Event, index: number, choice: TransitionChoice): Event {
  const copy = copyOf(event);
  const entry: ImageResource | undefined = copy.image?.resources?.[index];
  if (entry !== undefined) {
    entry.transition = transitionFrom(choice);
  }
  return copy;
}
