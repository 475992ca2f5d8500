import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { changeLanguage } from '../../i18n/i18n';
import { Event } from '../../models/timeline';
import { lastStored, showEventForm, typeAndLeave } from '../../test/eventForm';
import { SoundForm } from './SoundForm';

// Music "bgm" (a 30-second recording) from 2 s to 12 s.
function music(members: Record<string, unknown> = {}): Event {
  return Event.createFrom({
    type: 'audio',
    audio: {
      resourceId: 'bgm',
      startTime: '00:00:02.000',
      endTime: '00:00:12.000',
      volume: 0.5,
      loop: false,
      ...members,
    },
  });
}

function show(event: Event, recording = 30_000) {
  return showEventForm(event, (shown, onChange) => (
    <SoundForm event={shown} lengthOf={() => recording} onChange={onChange} />
  ));
}

function storedAudio(onChange: ReturnType<typeof show>): Record<string, unknown> {
  return (lastStored(onChange) as { audio: Record<string, unknown> }).audio;
}

function type(testId: string, value: string) {
  typeAndLeave(screen.getByTestId(testId), value);
}

afterEach(() => changeLanguage('en'));

describe('SoundForm', () => {
  it('stores each fade as one change, as a length of time after the other members', () => {
    const onChange = show(music());
    type('sound-fade-in', '1.5');
    expect(Object.keys(storedAudio(onChange))).toEqual([
      'resourceId',
      'startTime',
      'endTime',
      'volume',
      'loop',
      'fadeIn',
    ]);
    expect(storedAudio(onChange).fadeIn).toBe('00:00:01.500');
    type('sound-fade-out', '3');
    expect(storedAudio(onChange)).toMatchObject({
      fadeIn: '00:00:01.500',
      fadeOut: '00:00:03.000',
    });
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  it('leaves a fade set back to 0 out, so the event is stored as it was before', () => {
    const onChange = show(music({ fadeIn: '00:00:01.000', fadeOut: '00:00:02.000' }));
    type('sound-fade-in', '0');
    type('sound-fade-out', '0');
    expect(storedAudio(onChange)).toEqual({
      resourceId: 'bgm',
      startTime: '00:00:02.000',
      endTime: '00:00:12.000',
      volume: 0.5,
      loop: false,
    });
  });

  it.each([
    ['a negative fade', '-1'],
    ['a fade past a minute', '61'],
    ['an empty field', ''],
    ['an unchanged value', '0'],
  ])('stores nothing for %s', (_case, value) => {
    const onChange = show(music());
    type('sound-fade-in', value);
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByTestId('sound-fade-in')).toHaveValue(0);
  });

  it.each([
    [
      'fades longer than the event',
      music({ fadeIn: '00:00:08.000', fadeOut: '00:00:08.000' }),
      30_000,
      'played as 5 s in and 5 s out',
    ],
    [
      'fades longer than a shorter recording',
      music({ fadeIn: '00:00:03.000', fadeOut: '00:00:03.000' }),
      4_000,
      'played as 2 s in and 2 s out',
    ],
  ])('says how %s are played', (_case, event, recording, said) => {
    show(event, recording);
    expect(screen.getByTestId('sound-fades-shortened')).toHaveTextContent(said);
  });

  it('says nothing of fitting for fades that fit or a looped sound, and shows nothing for other events', () => {
    show(music({ fadeIn: '00:00:04.000', fadeOut: '00:00:06.000' }));
    expect(screen.getByTestId('sound-fade-in')).toHaveValue(4);
    expect(screen.getByTestId('sound-fade-out')).toHaveValue(6);
    expect(screen.queryByTestId('sound-fades-shortened')).toBeNull();
    show(music({ loop: true, fadeOut: '00:00:20.000' }));
    expect(screen.queryByTestId('sound-fades-shortened')).toBeNull();

    const { container } = render(
      <SoundForm
        event={Event.createFrom({ type: 'text', text: { content: 'Hi' } })}
        lengthOf={() => undefined}
        onChange={() => undefined}
      />,
    );
    expect(container).toBeEmptyDOMElement();
  });

  it('speaks Japanese', () => {
    changeLanguage('ja');
    show(music({ fadeIn: '00:00:08.000', fadeOut: '00:00:08.000' }));
    expect(screen.getByRole('group', { name: '音声' })).toHaveTextContent('フェードイン');
    expect(screen.getByTestId('sound-fades-shortened')).toHaveTextContent('イン5秒・アウト5秒');
  });
});
