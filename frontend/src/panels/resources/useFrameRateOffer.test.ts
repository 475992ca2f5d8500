import { describe, expect, it } from 'vitest';
import { Resource } from '../../models/session';
import { rateToOffer } from './useFrameRateOffer';

const clip = (fps?: number) =>
  Resource.createFrom({
    id: `c-${fps}`,
    name: 'clip',
    type: 'video',
    video: { filePath: 'video/c.mp4', meta: { width: 640, height: 360, duration: 1000, fps } },
  });

describe('the frame rate offered for new clips', () => {
  it.each([
    ['a 30 fps clip in a 5 fps project', [clip(30)], 5, 30],
    ['NTSC 29.97 rounds to 30', [clip(29.97)], 5, 30],
    ['a 60 fps clip is offered 30, 60 being the user’s own choice', [clip(60)], 5, 30],
    ['24 fps in a 5 fps project', [clip(24)], 5, 24],
    ['the fastest of several', [clip(24), clip(25)], 5, 25],
    ['a project already as fast', [clip(30)], 30, null],
    ['a project faster than the clip', [clip(24)], 60, null],
    ['a clip whose rate is unknown', [clip(undefined)], 5, null],
    ['no clip', [], 5, null],
  ])('%s', (_what, clips, fps, offered) => {
    expect(rateToOffer(clips, fps)).toBe(offered);
  });
});
