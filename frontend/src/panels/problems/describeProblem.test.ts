import { describe, expect, it } from 'vitest';
import type { TimelineProblem } from '../../bridge/backend';
import { translatorFor } from '../../i18n/i18n';
import { describeProblem, offersQuickFix } from './describeProblem';

function beyondEnd(values: TimelineProblem['values']): TimelineProblem {
  return {
    code: 'event.beyond_end',
    severity: 'warning',
    startTime: '00:00:01.000',
    endTime: '00:00:02.000',
    event: 0,
    values,
  };
}

describe('what a problem says', () => {
  it.each([
    ['en', { what: 'event' }, 'The event ends before it starts: it is never shown.'],
    [
      'en',
      { what: 'entry', entry: 1 },
      'Part of an event is never shown: it starts after its event ends.',
    ],
    [
      'en',
      { what: 'trim', entry: 0, trimStart: 9000, duration: 3000 },
      'The clip is set to start past its end: only its last frame shows, without sound.',
    ],
    ['ja', { what: 'event' }, 'イベントが始まる前に終わっています: 表示されません。'],
    [
      'en',
      { what: 'range' },
      "The event's time is past 99:59:59.999, the latest a timeline can hold: set its start and end again.",
    ],
    [
      'ja',
      { what: 'range' },
      'イベントの時刻がタイムラインの上限 99:59:59.999 を過ぎています: 開始と終了を設定し直してください。',
    ],
    [
      'ja',
      { what: 'trim', entry: 0, trimStart: 9000, duration: 3000 },
      'クリップの開始位置がクリップの終わりを過ぎています: 最後のフレームだけが音なしで表示されます。',
    ],
  ])('%s: a part never shown says which part (%o)', (language, values, text) => {
    expect(describeProblem(beyondEnd(values), translatorFor(language))).toBe(text);
  });

  const overlap = (values: TimelineProblem['values']): TimelineProblem => ({
    ...beyondEnd(values),
    code: 'text.overlap',
    severity: 'error',
  });

  it.each([
    ['en', { other: 2 }, 'Two captions are shown on top of each other.'],
    [
      'en',
      { other: 2, others: '3, 5' },
      'Captions are shown on top of each other: this one covers 3 others.',
    ],
    [
      'en',
      { other: 2, others: '3, 4, 5', more: 17 },
      'Captions are shown on top of each other: this one covers 4 others and 17 more.',
    ],
    [
      'ja',
      { other: 2, others: '3, 4, 5', more: 17 },
      '字幕が重なって表示されています: この字幕はほかの 4 個の字幕と、さらに 17 個の字幕に重なっています。',
    ],
    [
      'ja',
      { other: 2, others: '3' },
      '字幕が重なって表示されています: この字幕はほかの 2 個の字幕に重なっています。',
    ],
  ])('%s: a caption over several others counts them (%o)', (language, values, text) => {
    expect(describeProblem(overlap(values), translatorFor(language))).toBe(text);
  });

  it.each([
    [
      'en',
      overlap({ other: 2, others: '3', omitted: 48 }),
      'Captions are shown on top of each other: this one covers 2 others. (and 48 more like it not listed)',
    ],
    [
      'en',
      beyondEnd({ what: 'event', omitted: 1 }),
      'The event ends before it starts: it is never shown. (and 1 more like it not listed)',
    ],
    [
      'ja',
      beyondEnd({ what: 'event', omitted: 7 }),
      'イベントが始まる前に終わっています: 表示されません。（同様の問題がほかに 7 件あり、一覧には出ていません）',
    ],
    [
      'en',
      beyondEnd({ what: 'event', omitted: 0 }),
      'The event ends before it starts: it is never shown.',
    ],
  ])(
    '%s: the last problem listed of a kind counts the ones not listed',
    (language, problem, text) => {
      expect(describeProblem(problem, translatorFor(language))).toBe(text);
    },
  );

  it('names a missing file by its name when the resources list knows it', () => {
    const missing: TimelineProblem = {
      ...beyondEnd({ resource: 'r-1', name: 'beach' }),
      code: 'resource.missing',
      severity: 'error',
    };
    expect(describeProblem(missing, translatorFor('en'))).toBe(
      'A file this event uses is missing: beach.',
    );
  });

  const masked = (values: TimelineProblem['values']): TimelineProblem => ({
    ...beyondEnd({ speechDb: -15, otherDb: -13, headroom: 10, ...values }),
    code: 'speech.masked',
  });

  it.each([
    [
      'en',
      { source: 'clip', name: 'Walk', lowerDb: 12 },
      'The sound of the clip “Walk” is too loud under this line: lower it by 12 dB (the voice is at -15 dB, the sound under it at -13 dB; it should stay 10 dB below the voice).',
    ],
    [
      'ja',
      { source: 'clip', name: 'Walk', lowerDb: 12 },
      'このセリフの間、クリップ「Walk」の音が大きすぎます。12 dB 下げてください (声 -15 dB、下に流れる音 -13 dB。声より 10 dB 以上低く保つ必要があります)。',
    ],
    [
      'en',
      { source: 'audio', name: 'Theme', lowerDb: 4 },
      'The audio “Theme” is too loud under this line: lower it by 4 dB (the voice is at -15 dB, the sound under it at -13 dB; it should stay 10 dB below the voice).',
    ],
    [
      'ja',
      { source: 'speech', name: 'Over here!', other: 2, lowerDb: 8 },
      'このセリフの間、セリフ「Over here!」が大きすぎます。8 dB 下げてください (声 -15 dB、下に流れる音 -13 dB。声より 10 dB 以上低く保つ必要があります)。',
    ],
    [
      'en',
      { source: 'audio', lowerDb: 9, together: 2 },
      'Other audio and 2 other sound(s) are too loud under this line: lower them all by 9 dB (the voice is at -15 dB, the sound under it at -13 dB; it should stay 10 dB below the voice).',
    ],
    [
      'ja',
      {},
      'このセリフの間、ほかの音が大きすぎます (声 -15 dB に対して -13 dB。声より 10 dB 以上低く保つ必要があります)。',
    ],
  ])(
    '%s: drowned speech names what drowns it and how far to lower it (%o)',
    (language, values, text) => {
      expect(describeProblem(masked(values), translatorFor(language))).toBe(text);
    },
  );

  it.each([
    ['music', masked({ source: 'audio', name: 'Theme', lowerDb: 4 }), true],
    ["a clip's sound", masked({ source: 'clip', name: 'Walk', lowerDb: 4 }), true],
    [
      'another line, which ducking leaves as it is',
      masked({ source: 'speech', lowerDb: 8 }),
      false,
    ],
    ['a kind without a quick fix', beyondEnd({ what: 'event' }), false],
  ])('offers the quick fix for speech drowned by %s: %s', (_case, problem, offered) => {
    expect(offersQuickFix(problem)).toBe(offered);
  });
});
