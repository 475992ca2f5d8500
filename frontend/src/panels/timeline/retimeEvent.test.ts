import { describe, expect, it } from 'vitest';
import { Event } from '../../models/timeline';
import { retimeEvent } from './retimeEvent';
import type { DragMode, EventTimes } from './timelineMath';

// "Morning, Noon, Evening": one image event of 12 s showing three pictures in turn.
function pictures(start: string, end: string, starts: string[]): Event {
  return Event.createFrom({
    type: 'image',
    image: {
      startTime: start,
      endTime: end,
      resources: starts.map((startTime, index) => ({
        type: index === 1 ? 'imageAnimation' : 'image',
        startTime,
        resourceId: ['morning', 'noon', 'evening'][index],
      })),
    },
  });
}

const entries = (event: Event) =>
  (event.image?.resources ?? []).map((entry) => `${entry.resourceId}@${entry.startTime}`);

describe('retiming an image event of several pictures', () => {
  const day = pictures('00:00:00.000', '00:00:12.000', [
    '00:00:00.000',
    '00:00:04.000',
    '00:00:08.000',
  ]);
  const whole: EventTimes = { start: 0, end: 12_000 };

  it.each<[string, DragMode, EventTimes, string[]]>([
    [
      'a move 2.01 s right carries every picture along',
      'move',
      { start: 2_010, end: 14_010 },
      ['morning@00:00:02.010', 'noon@00:00:06.010', 'evening@00:00:10.010'],
    ],
    [
      'a left edge dragged into the second picture clips the first',
      'resize-start',
      { start: 5_000, end: 12_000 },
      ['noon@00:00:05.000', 'evening@00:00:08.000'],
    ],
    [
      'a left edge dragged onto a picture start keeps that picture whole',
      'resize-start',
      { start: 8_000, end: 12_000 },
      ['evening@00:00:08.000'],
    ],
    [
      'a right edge dragged into the second picture drops the third',
      'resize-end',
      { start: 0, end: 7_000 },
      ['morning@00:00:00.000', 'noon@00:00:04.000'],
    ],
    [
      'a right edge dragged onto the third picture start drops it',
      'resize-end',
      { start: 0, end: 8_000 },
      ['morning@00:00:00.000', 'noon@00:00:04.000'],
    ],
    [
      'a right edge dragged later keeps every picture in place',
      'resize-end',
      { start: 0, end: 15_000 },
      ['morning@00:00:00.000', 'noon@00:00:04.000', 'evening@00:00:08.000'],
    ],
  ])('%s', (_case, mode, times, expected) => {
    const retimed = retimeEvent(day, mode, whole, times);
    expect(entries(retimed)).toEqual(expected);
    expect([retimed.image?.startTime, retimed.image?.endTime]).toEqual([
      new Date(times.start).toISOString().slice(11, 23),
      new Date(times.end).toISOString().slice(11, 23),
    ]);
    // The stored event is left as it was.
    expect(entries(day)).toEqual([
      'morning@00:00:00.000',
      'noon@00:00:04.000',
      'evening@00:00:08.000',
    ]);
  });

  it('shows the first picture from a left edge dragged earlier', () => {
    const later = pictures('00:00:02.000', '00:00:12.000', [
      '00:00:02.000',
      '00:00:04.000',
      '00:00:08.000',
    ]);
    const retimed = retimeEvent(
      later,
      'resize-start',
      { start: 2_000, end: 12_000 },
      { start: 500, end: 12_000 },
    );
    expect(entries(retimed)).toEqual([
      'morning@00:00:00.500',
      'noon@00:00:04.000',
      'evening@00:00:08.000',
    ]);
  });

  it('keeps the animation settings of a moved picture', () => {
    const retimed = retimeEvent(day, 'move', whole, { start: 1_000, end: 13_000 });
    expect(retimed.image?.resources[1]).toMatchObject({
      type: 'imageAnimation',
      resourceId: 'noon',
      startTime: '00:00:05.000',
    });
  });
});

describe('retiming an event that shows a clip', () => {
  // A clip from 2 s (1.5 s into its footage, at half volume), then a picture at 8 s.
  const clip = Event.createFrom({
    type: 'image',
    image: {
      startTime: '00:00:02.000',
      endTime: '00:00:12.000',
      resources: [
        {
          type: 'video',
          startTime: '00:00:02.000',
          resourceId: 'walk',
          video: { trimStart: '00:00:01.500', volume: 0.5 },
        },
        { type: 'image', startTime: '00:00:08.000', resourceId: 'evening', image: {} },
      ],
    },
  });
  const stored: EventTimes = { start: 2_000, end: 12_000 };
  const first = (event: Event) => JSON.parse(JSON.stringify(event.image?.resources[0])) as unknown;

  it.each<[string, DragMode, EventTimes, Record<string, unknown>]>([
    [
      'a left edge dragged later starts the clip further into its footage',
      'resize-start',
      { start: 3_500, end: 12_000 },
      { startTime: '00:00:03.500', video: { trimStart: '00:00:03.000', volume: 0.5 } },
    ],
    [
      'a left edge dragged earlier brings back footage cut before',
      'resize-start',
      { start: 1_000, end: 12_000 },
      { startTime: '00:00:01.000', video: { trimStart: '00:00:00.500', volume: 0.5 } },
    ],
    [
      'a left edge dragged earlier than the footage goes stops at its beginning',
      'resize-start',
      { start: 0, end: 12_000 },
      { startTime: '00:00:00.000', video: { volume: 0.5 } },
    ],
    [
      'a move keeps where in the footage the clip starts',
      'move',
      { start: 4_000, end: 14_000 },
      { startTime: '00:00:04.000', video: { trimStart: '00:00:01.500', volume: 0.5 } },
    ],
    [
      'a right edge dragged keeps where in the footage the clip starts',
      'resize-end',
      { start: 2_000, end: 6_000 },
      { startTime: '00:00:02.000', video: { trimStart: '00:00:01.500', volume: 0.5 } },
    ],
  ])('%s', (_case, mode, times, expected) => {
    expect(first(retimeEvent(clip, mode, stored, times))).toEqual({
      type: 'video',
      resourceId: 'walk',
      ...expected,
    });
  });

  it('leaves a picture after the clip as it was when the head is cut', () => {
    const cut = retimeEvent(clip, 'resize-start', stored, { start: 3_000, end: 12_000 });
    expect(JSON.parse(JSON.stringify(cut.image?.resources[1]))).toEqual({
      type: 'image',
      startTime: '00:00:08.000',
      resourceId: 'evening',
      image: {},
    });
  });

  it('moves the trim of a clip that comes after a picture cut away', () => {
    const later = Event.createFrom({
      type: 'image',
      image: {
        startTime: '00:00:00.000',
        endTime: '00:00:10.000',
        resources: [
          { type: 'image', startTime: '00:00:00.000', resourceId: 'morning', image: {} },
          { type: 'video', startTime: '00:00:04.000', resourceId: 'walk', video: {} },
        ],
      },
    });
    const cut = retimeEvent(
      later,
      'resize-start',
      { start: 0, end: 10_000 },
      { start: 5_000, end: 10_000 },
    );
    expect(JSON.parse(JSON.stringify(cut.image?.resources))).toEqual([
      {
        type: 'video',
        startTime: '00:00:05.000',
        resourceId: 'walk',
        video: { trimStart: '00:00:01.000' },
      },
    ]);
  });
});

describe('retiming a voiced speech line', () => {
  const speech = Event.createFrom({
    type: 'text2speech',
    text2speech: {
      text: 'hello',
      speaker: 'speaker1',
      startTime: '00:00:01.000',
      endTime: '00:00:02.000',
      audio: {
        resourceId: 'wav',
        startTime: '00:00:01.200',
        endTime: '00:00:02.700',
        volume: 1,
        loop: false,
      },
    },
  });

  it('moves its audio and its provisional times together', () => {
    const moved = retimeEvent(
      speech,
      'move',
      { start: 1_200, end: 2_700 },
      { start: 3_200, end: 4_700 },
    );
    expect(moved.text2speech).toMatchObject({
      startTime: '00:00:03.000',
      endTime: '00:00:04.000',
      audio: { startTime: '00:00:03.200', endTime: '00:00:04.700', resourceId: 'wav' },
    });
  });

  it('resizes the audio, which is when it plays', () => {
    const resized = retimeEvent(
      speech,
      'resize-end',
      { start: 1_200, end: 2_700 },
      { start: 1_200, end: 2_000 },
    );
    expect(resized.text2speech?.audio?.endTime).toBe('00:00:02.000');
    expect(resized.text2speech?.endTime).toBe('00:00:02.000');
  });
});
