import { describe, expect, it } from 'vitest';
import { millisecondsToTime, timeToMilliseconds } from './time';

describe('timeToMilliseconds', () => {
  it.each([
    ['00:00:01.5', 1_500],
    ['00:00:01.05', 1_050],
    ['01:02:03.004', 3_723_004],
    ['99:59:59.999', 359_999_999],
  ])('reads %s as %d ms', (text, expected) => {
    expect(timeToMilliseconds(text)).toBe(expected);
  });

  it.each([
    '0:00:01.500',
    '00:60:00.000',
    '00:00:60.000',
    '00:00:01',
    '00:00:01.1234',
    ' 00:00:01.5',
  ])('refuses %j with the format message', (text) => {
    expect(() => timeToMilliseconds(text)).toThrow(
      `Invalid time format: ${text}. Expected format: HH:MM:SS.m (e.g., 00:02:35.500)`,
    );
  });
});

describe('millisecondsToTime', () => {
  it.each([
    [0, '00:00:00.000'],
    [3_723_004.9, '01:02:03.004'],
    [360_000_000, '100:00:00.000'],
  ])('writes %d ms as %s', (ms, expected) => {
    expect(millisecondsToTime(ms)).toBe(expected);
  });

  it('refuses a negative value', () => {
    expect(() => millisecondsToTime(-1)).toThrow('Milliseconds must be non-negative: -1');
  });
});
