import { describe, expect, it } from 'vitest';
import type { TimelineProblem } from '../../bridge/backend';
import { translatorFor } from '../../i18n/i18n';
import { describeProblem } from './describeProblem';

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
});
