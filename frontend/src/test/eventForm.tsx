import { fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import type { Event } from '../models/timeline';

type Draw = (event: Event, onChange: (event: Event) => void) => ReactNode;

/** A form of the selected block on an event that is replaced by every change, as the editor stores it. */
function Harness({
  first,
  draw,
  onChange,
}: {
  first: Event;
  draw: Draw;
  onChange: (event: Event) => void;
}) {
  const [event, setEvent] = useState(first);
  return draw(event, (changed) => {
    onChange(changed);
    setEvent(changed);
  });
}

/** Shows the form drawn by `draw` on `event`; answers the mock told of every change. */
export function showEventForm(event: Event, draw: Draw) {
  const onChange = vi.fn<(event: Event) => void>();
  render(<Harness first={event} draw={draw} onChange={onChange} />);
  return onChange;
}

/** The stored form of the event a form handed over last. */
export function lastStored(onChange: ReturnType<typeof showEventForm>): Record<string, unknown> {
  const calls = onChange.mock.calls;
  return JSON.parse(JSON.stringify(calls[calls.length - 1][0])) as Record<string, unknown>;
}

/** Types `value` into a field and leaves it, as a form stores it. */
export function typeAndLeave(field: HTMLElement, value: string) {
  fireEvent.change(field, { target: { value } });
  fireEvent.blur(field);
}
