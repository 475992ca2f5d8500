import { fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { changeLanguage } from '../../i18n/i18n';
import { Event } from '../../models/timeline';
import { lastStored, showEventForm } from '../../test/eventForm';
import { TransitionForm } from './TransitionForm';

function text(extra: Record<string, unknown> = {}): Event {
  return Event.createFrom({
    type: 'text',
    text: { content: 'Title', startTime: '00:00:00.000', endTime: '00:00:01.000', ...extra },
  });
}

function slideshow(): Event {
  return Event.createFrom({
    type: 'image',
    image: {
      startTime: '00:00:00.000',
      endTime: '00:00:06.000',
      resources: [
        { type: 'image', startTime: '00:00:00.000', resourceId: 'morning', image: {} },
        { type: 'image', startTime: '00:00:03.000', resourceId: 'noon', image: {} },
      ],
    },
  });
}

const names: Record<string, string> = { noon: 'Noon' };

function show(event: Event) {
  return showEventForm(event, (shown, onChange) => (
    <TransitionForm event={shown} nameOf={(id) => names[id]} onChange={onChange} />
  ));
}

const stored = lastStored;

afterEach(() => changeLanguage('en'));

describe('TransitionForm', () => {
  it('sets a fade-in of half a second, then its length when the field is left', () => {
    const onChange = show(text());
    fireEvent.change(screen.getByTestId('transition-in-type'), { target: { value: 'fade' } });
    expect(stored(onChange)).toMatchObject({
      text: { transition: { in: { type: 'fade', duration: '00:00:00.500' } } },
    });

    const seconds = screen.getByTestId('transition-in-seconds');
    fireEvent.change(seconds, { target: { value: '0.8' } });
    expect(onChange).toHaveBeenCalledTimes(1); // nothing stored while typing
    fireEvent.blur(seconds);
    expect(stored(onChange)).toMatchObject({
      text: { transition: { in: { type: 'fade', duration: '00:00:00.800' } } },
    });
    expect(seconds).toHaveValue(0.8);
  });

  it('stores the length typed into a set transition, and refuses one out of range', () => {
    const onChange = show(
      text({ transition: { out: { type: 'zoom', duration: '00:00:00.300' } } }),
    );
    const seconds = screen.getByTestId('transition-out-seconds');
    fireEvent.change(seconds, { target: { value: '0.75' } });
    fireEvent.keyDown(seconds, { key: 'Enter' });
    expect(stored(onChange)).toMatchObject({
      text: { transition: { out: { type: 'zoom', duration: '00:00:00.750' } } },
    });
    fireEvent.change(seconds, { target: { value: '0' } });
    fireEvent.blur(seconds);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('transition-in-seconds')).toBeDisabled();
  });

  it('takes the member away once no transition is left, so the document is as before', () => {
    const onChange = show(text({ transition: { in: { type: 'fade', duration: '00:00:00.500' } } }));
    fireEvent.change(screen.getByTestId('transition-in-type'), { target: { value: '' } });
    expect(stored(onChange)).toEqual({
      type: 'text',
      text: { content: 'Title', startTime: '00:00:00.000', endTime: '00:00:01.000' },
    });
  });

  it('sets a crossfade before a picture of an image event, named by its resource', () => {
    const onChange = show(slideshow());
    expect(screen.getByLabelText('Before Noon')).toBeInTheDocument();
    fireEvent.change(screen.getByTestId('transition-change-1-type'), {
      target: { value: 'crossfade' },
    });
    const image = stored(onChange).image as { resources: Record<string, unknown>[] };
    expect(image.resources[0].transition).toBeUndefined();
    expect(image.resources[1].transition).toEqual({
      type: 'crossfade',
      duration: '00:00:00.500',
    });
  });

  it('says when the transitions do not fit the block and how long they are drawn', () => {
    show(
      text({
        transition: {
          in: { type: 'fade', duration: '00:00:00.800' },
          out: { type: 'fade', duration: '00:00:00.800' },
        },
      }),
    );
    expect(screen.getByTestId('transition-in-shortened')).toHaveTextContent(
      'Does not fit: drawn as 0.5 s',
    );
    expect(screen.getByTestId('transition-out-shortened')).toBeInTheDocument();
  });

  it('speaks Japanese', () => {
    changeLanguage('ja');
    show(slideshow());
    expect(screen.getByRole('group', { name: 'トランジション' })).toBeInTheDocument();
    expect(screen.getByLabelText('Noonの前')).toBeInTheDocument();
    expect(screen.getByRole('option', { name: '左からスライドイン' })).toBeInTheDocument();
  });
});
