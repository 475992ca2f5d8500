import { describe, expect, it } from 'vitest';
import { onFrame, snapTimes } from './snapping';
import type { DragMode, EventTimes } from './timelineMath';

// 30 frames a second; other blocks end at 4 s and 10 s, the playhead is at 6.5 s;
// an edge sticks within 100 ms of one of them.
const targets = { times: [4_000, 10_000, 6_500], frameMs: 1000 / 30, distanceMs: 100 };

describe('snapping a drag', () => {
  it.each<[string, DragMode, EventTimes, EventTimes]>([
    [
      'a move between targets lands on a frame',
      'move',
      { start: 6_996, end: 8_996 },
      { start: 7_000, end: 9_000 },
    ],
    [
      'a move whose start nears an edge sticks by its start',
      'move',
      { start: 4_060, end: 5_060 },
      { start: 4_000, end: 5_000 },
    ],
    [
      'a move whose end nears an edge sticks by its end',
      'move',
      { start: 7_930, end: 9_930 },
      { start: 8_000, end: 10_000 },
    ],
    ['a move never lands before 0', 'move', { start: -20, end: 980 }, { start: 0, end: 1_000 }],
    [
      'a right edge near the playhead sticks to it',
      'resize-end',
      { start: 1_000, end: 6_430 },
      { start: 1_000, end: 6_500 },
    ],
    [
      'a left edge lands on a frame',
      'resize-start',
      { start: 1_010, end: 3_000 },
      { start: 1_000, end: 3_000 },
    ],
    [
      'a left edge stops the shortest event before the end',
      'resize-start',
      { start: 3_990, end: 4_050 },
      { start: 3_950, end: 4_050 },
    ],
  ])('%s', (_case, mode, raw, expected) => {
    expect(snapTimes(raw, mode, targets)).toEqual(expected);
  });

  it('rounds to whole milliseconds on a grid of thirds', () => {
    expect(onFrame(6_996, 1000 / 30)).toBe(7_000);
    expect(onFrame(1_040, 1000 / 30)).toBe(1_033);
    expect(onFrame(1_040.6, 0)).toBe(1_041);
  });
});
