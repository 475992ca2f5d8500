import { describe, expect, it } from 'vitest';
import { CaptionSettings, SubtitleChoice } from '../../models/session';
import { checkCaptionSize, storedCaptions } from '../settings/CaptionSettingsFields';
import { formatOf } from '../settings/FormatPresets';
import { storedRender } from './RenderChoices';
import type { Quality } from './RenderChoices';

// What the project stores of the publishing choices: defaults are left out,
// so that a project whose choices are all defaults keeps its file as it was.

describe('storedRender', () => {
  const cases: [Quality, Record<string, boolean>, unknown][] = [
    ['standard', {}, undefined],
    ['standard', { srt: false, vtt: false, track: false }, undefined],
    ['draft', {}, { quality: 'draft' }],
    ['standard', { srt: true, vtt: false }, { subtitles: { srt: true } }],
    [
      'high',
      { vtt: true, track: true },
      { quality: 'high', subtitles: { vtt: true, track: true } },
    ],
  ];
  it.each(cases)('%s with %j is stored as %j', (quality, subtitles, stored) => {
    const render = storedRender(quality, SubtitleChoice.createFrom(subtitles));
    expect(render === undefined ? undefined : JSON.parse(JSON.stringify(render))).toEqual(stored);
  });
});

describe('storedCaptions', () => {
  it('leaves out captions whose members are all defaults, and an empty style', () => {
    expect(storedCaptions(CaptionSettings.createFrom({ style: {} }))).toBeUndefined();
    const kept = storedCaptions(CaptionSettings.createFrom({ speech: true, style: {} }));
    expect(JSON.parse(JSON.stringify(kept))).toEqual({ speech: true });
  });
});

describe('checkCaptionSize', () => {
  it.each([
    ['0', true],
    ['8', true],
    ['400', true],
    ['7', false],
    ['401', false],
    ['1.5', false],
    ['', false],
  ])('%j is accepted: %s', (text, ok) => {
    expect(checkCaptionSize(text).ok).toBe(ok);
  });
});

describe('formatOf', () => {
  it.each([
    [1920, 1080, '16:9'],
    [1280, 720, '16:9'],
    [854, 480, '16:9'],
    [1080, 1920, '9:16'],
    [1080, 1080, '1:1'],
    [1080, 1350, '4:5'],
    [1000, 700, null],
  ])('%i × %i is %s', (width, height, format) => {
    expect(formatOf(width, height)).toBe(format);
  });
});
