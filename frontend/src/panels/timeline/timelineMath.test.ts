import { describe, expect, it, vi } from 'vitest';
import { translate } from '../../i18n/i18n';
import { Event, TimelineData } from '../../models/timeline';
import {
  clampScale,
  computeTimeRange,
  dragTimes,
  eventSummary,
  initialScale,
  markInterval,
  rulerClickTime,
  rulerMarks,
  readEventTimes,
} from './timelineMath';

function textEvent(startTime: string, endTime: string, content = 'hello'): unknown {
  return { type: 'text', text: { content, startTime, endTime } };
}

function timeline(...events: unknown[]): TimelineData {
  return TimelineData.createFrom({ timeline: events });
}

describe('time range', () => {
  it.each([
    ['no timeline', null, { start: 0, end: 60_000 }],
    ['no events', timeline(), { start: 0, end: 60_000 }],
    [
      'events at 2 to 5 s',
      timeline(textEvent('00:00:02.000', '00:00:05.000')),
      { start: 0, end: 10_000 },
    ],
    [
      'events at 20 to 23 s',
      timeline(textEvent('00:00:20.000', '00:00:23.000')),
      { start: 16_500, end: 26_500 },
    ],
    [
      'events spanning 1 to 70 s',
      timeline(
        textEvent('00:00:01.000', '00:00:30.000'),
        textEvent('00:00:40.000', '00:01:10.000'),
      ),
      { start: 1_000, end: 70_000 },
    ],
  ])('with %s', (_case, data, expected) => {
    expect(computeTimeRange(data)).toEqual(expected);
  });

  it('leaves out events whose times cannot be read', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const range = computeTimeRange(
      timeline(
        textEvent('00:00:20.000', '00:00:23.000'),
        textEvent('00:00:00.000', '00:00:05'),
        { type: 'unknown' },
        { type: 'image' },
      ),
    );
    expect(range).toEqual({ start: 16_500, end: 26_500 });
    expect(warn).toHaveBeenCalledWith('Failed to parse event times:', expect.any(Error));
  });
});

describe('scale and ruler marks', () => {
  it('fills 90 % of a 1000 px editor with a 60 s range at 15 px/s and marks every 10 s', () => {
    const scale = initialScale(1000, { start: 0, end: 60_000 });
    expect(scale).toBe(15);
    expect(markInterval(scale)).toBe(10_000);
    expect(rulerMarks(1000, scale, 0, 60_000)).toEqual([
      0, 10_000, 20_000, 30_000, 40_000, 50_000, 60_000,
    ]);
  });

  it.each([
    [50, 5_000],
    [80, 1_000],
    [0.001, 36_000_000],
  ])('at %d px/s marks every %d ms', (scale, interval) => {
    expect(markInterval(scale)).toBe(interval);
  });

  it('starts the marks at the first interval inside the scrolled view', () => {
    // 150 px scrolled at 15 px/s: the view starts at 10 s and ends at 20 s.
    expect(rulerMarks(150, 15, 150, 60_000)).toEqual([10_000, 20_000]);
  });

  it('keeps zoom within a tenth and ten times the base scale', () => {
    expect(clampScale(1, 15)).toBe(1.5);
    expect(clampScale(1000, 15)).toBe(150);
    expect(clampScale(20, 15)).toBe(20);
  });

  it('keeps a ruler click between 0 and the range end', () => {
    expect(rulerClickTime(0, 0, 15, 60_000)).toBe(0);
    expect(rulerClickTime(150, 0, 15, 60_000)).toBe(10_000);
    expect(rulerClickTime(5000, 0, 15, 60_000)).toBe(60_000);
  });
});

describe('dragging', () => {
  const origin = { pointerX: 100, start: 2_000, end: 5_000 };

  it.each([
    ['a move right', 'move', 150, { start: 3_000, end: 6_000 }],
    ['a move past 0', 'move', -1000, { start: 0, end: 3_000 }],
    ['the start past the end', 'resize-start', 1000, { start: 4_900, end: 5_000 }],
    ['the start before 0', 'resize-start', -1000, { start: 0, end: 5_000 }],
    ['the end before the start', 'resize-end', -1000, { start: 2_000, end: 2_100 }],
  ] as const)('limits %s', (_case, mode, pointerX, expected) => {
    expect(dragTimes({ ...origin, mode }, pointerX, 50)).toEqual(expected);
  });
});

describe('summaries', () => {
  const t = translate;
  it('cuts a text of 25 characters to 20 and "..."', () => {
    const event = Event.createFrom(
      textEvent('00:00:00.0', '00:00:01.0', 'abcdefghijklmnopqrstuvwxy'),
    );
    expect(eventSummary(event, t)).toBe('Text: abcdefghijklmnopqrst...');
  });

  it('keeps markup as typed', () => {
    const event = Event.createFrom(textEvent('00:00:00.0', '00:00:01.0', '<b>Tom & Jerry</b>'));
    expect(eventSummary(event, t)).toBe('Text: <b>Tom & Jerry</b>');
  });

  it.each([
    [{ type: 'image', image: { resources: [{}, {}, {}] } }, 'Image: 3 items'],
    [{ type: 'image', image: {} }, 'Image: 0 items'],
    [{ type: 'audio', audio: { resourceId: 'r-9' } }, 'Audio: r-9'],
    [
      { type: 'text2speech', text2speech: { text: '0123456789abcdefgh' } },
      'TTS: 0123456789abcde...',
    ],
    [{ type: 'video' }, 'Unknown Event'],
  ])('summarises %j', (event, expected) => {
    expect(eventSummary(Event.createFrom(event), t)).toBe(expected);
  });
});

describe('event times', () => {
  it('take a voiced speech line from its audio, which is when it plays', () => {
    const provisional = Event.createFrom({
      type: 'text2speech',
      text2speech: { text: 'hi', startTime: '00:00:01.000', endTime: '00:00:02.000' },
    });
    const voiced = Event.createFrom({
      type: 'text2speech',
      text2speech: {
        text: 'hi',
        startTime: '00:00:01.000',
        endTime: '00:00:02.000',
        audio: { resourceId: 'a', startTime: '00:00:04.000', endTime: '00:00:05.500' },
      },
    });
    expect(readEventTimes(provisional)).toEqual({ start: 1000, end: 2000 });
    expect(readEventTimes(voiced)).toEqual({ start: 4000, end: 5500 });
  });
});
