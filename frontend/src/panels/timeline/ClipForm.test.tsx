import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { changeLanguage } from '../../i18n/i18n';
import { Event } from '../../models/timeline';
import { lastStored, showEventForm, typeAndLeave } from '../../test/eventForm';
import { ClipForm } from './ClipForm';

// A picture, then a 10-second clip "Walk" played from its start.
function walk(video?: Record<string, unknown>): Event {
  return Event.createFrom({
    type: 'image',
    image: {
      startTime: '00:00:00.000',
      endTime: '00:00:08.000',
      resources: [
        { type: 'image', startTime: '00:00:00.000', resourceId: 'morning', image: {} },
        { type: 'video', startTime: '00:00:02.000', resourceId: 'walk', video },
      ],
    },
  });
}

function show(event: Event) {
  return showEventForm(event, (shown, onChange) => (
    <ClipForm
      event={shown}
      nameOf={(id) => (id === 'walk' ? 'Walk' : undefined)}
      lengthOf={(id) => (id === 'walk' ? 10_000 : undefined)}
      onChange={onChange}
    />
  ));
}

/** The stored form of the clip entry the form handed over last. */
function storedClip(onChange: ReturnType<typeof show>): Record<string, unknown> {
  const event = lastStored(onChange) as { image: { resources: Record<string, unknown>[] } };
  return event.image.resources[1];
}

function type(testId: string, value: string) {
  typeAndLeave(within(screen.getByTestId('clip-entry-1')).getByTestId(testId), value);
}

afterEach(() => changeLanguage('en'));

describe('ClipForm', () => {
  it('stores each setting as one change, leaving out the ones at their defaults', () => {
    const onChange = show(walk());
    type('clip-trim-start', '2.5');
    expect(storedClip(onChange).video).toEqual({ trimStart: '00:00:02.500' });
    type('clip-volume', '40');
    expect(storedClip(onChange).video).toEqual({ trimStart: '00:00:02.500', volume: 0.4 });
    fireEvent.click(screen.getByTestId('clip-loop'));
    expect(storedClip(onChange).video).toEqual({
      trimStart: '00:00:02.500',
      volume: 0.4,
      loop: true,
    });
    expect(onChange).toHaveBeenCalledTimes(3);
  });

  it('takes the clip member away once every setting is back at its default', () => {
    const onChange = show(walk({ trimStart: '00:00:01.000', volume: 0.5, loop: true }));
    type('clip-trim-start', '0');
    type('clip-volume', '100');
    fireEvent.click(screen.getByTestId('clip-loop'));
    expect(storedClip(onChange)).toEqual({
      type: 'video',
      startTime: '00:00:02.000',
      resourceId: 'walk',
    });
  });

  it.each([
    ['a start past the end of the clip', 'clip-trim-start', '10.5'],
    ['a negative start', 'clip-trim-start', '-1'],
    ['a volume above 100 %', 'clip-volume', '120'],
    ['an empty volume', 'clip-volume', ''],
    ['an unchanged volume', 'clip-volume', '100'],
  ])('stores nothing for %s', (_case, testId, value) => {
    const onChange = show(walk());
    type(testId, value);
    expect(onChange).not.toHaveBeenCalled();
    expect(within(screen.getByTestId('clip-entry-1')).getByTestId(testId)).toHaveValue(
      testId === 'clip-volume' ? 100 : 0,
    );
  });

  it('shows the stored settings, and nothing for an event without clips', () => {
    show(walk({ trimStart: '00:00:01.200', volume: 0.25 }));
    expect(screen.getByTestId('clip-trim-start')).toHaveValue(1.2);
    expect(screen.getByTestId('clip-volume')).toHaveValue(25);
    expect(screen.getByTestId('clip-loop')).not.toBeChecked();
    expect(screen.getByTestId('clip-entry-1')).toHaveTextContent('Clip “Walk”');

    const { container } = render(
      <ClipForm
        event={Event.createFrom({ type: 'text', text: { content: 'Hi' } })}
        nameOf={() => undefined}
        lengthOf={() => undefined}
        onChange={() => undefined}
      />,
    );
    expect(container).toBeEmptyDOMElement();
  });

  it('speaks Japanese', () => {
    changeLanguage('ja');
    show(walk());
    expect(screen.getByRole('group', { name: '動画クリップ' })).toBeInTheDocument();
    expect(screen.getByTestId('clip-entry-1')).toHaveTextContent('クリップ「Walk」');
    expect(screen.getByTestId('clip-entry-1')).toHaveTextContent('音量');
  });
});
