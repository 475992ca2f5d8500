import { afterEach, describe, expect, it } from 'vitest';
import { changeLanguage, translate } from '../../i18n/i18n';
import type { PatchOperation } from '../../bridge/backend';
import { summarisePatch } from './patchSummary';

const names: Record<string, string> = { sunset: 'Sunset', theme: 'Theme song', beach: 'Beach' };
const nameOf = (id: string) => names[id];

function text(content: string) {
  return { type: 'text', text: { content, startTime: '00:00:01.000', endTime: '00:00:02.000' } };
}
function image(resourceId: string) {
  return {
    type: 'image',
    image: { startTime: '00:00:00.0', endTime: '00:00:05.0', resources: [{ resourceId }] },
  };
}
function speech(line: string) {
  return { type: 'text2speech', text2speech: { text: line, speaker: 'a' } };
}

const before = {
  timeline: [
    text('Hello'),
    image('unknown-id'),
    image('sunset'),
    { type: 'audio', audio: { resourceId: 'theme', volume: 0.5 } },
    text('This caption is far too long to read in one go, and it ends with the word apple.'),
    speech('Good morning\nsecond line'),
  ],
};

afterEach(() => changeLanguage('en'));

describe('summarisePatch', () => {
  const cases: { name: string; patch: PatchOperation[]; lines: string[] }[] = [
    {
      name: 'a new start time gives the time before and after',
      patch: [{ op: 'replace', path: '/timeline/0/text/startTime', value: '00:00:05.000' }],
      lines: ['text “Hello”: start 00:00:01.000 → 00:00:05.000'],
    },
    {
      name: 'a removed event without a named picture is numbered among its kind',
      patch: [{ op: 'remove', path: '/timeline/1' }],
      lines: ['removed image 1'],
    },
    {
      name: 'later operations see the earlier ones: the index shifts after a removal',
      patch: [
        { op: 'remove', path: '/timeline/0' },
        { op: 'replace', path: '/timeline/1/image/endTime', value: '00:00:09.000' },
      ],
      lines: ['removed text “Hello”', 'image “Sunset”: end 00:00:05.0 → 00:00:09.000'],
    },
    {
      name: 'negative indices and "-" count from the end',
      patch: [
        { op: 'add', path: '/timeline/-', value: text('Bye') },
        { op: 'remove', path: '/timeline/-2' },
      ],
      lines: ['added text “Bye”', 'removed speech line “Good morning”'],
    },
    {
      name: 'a changed caption and a changed volume give their values',
      patch: [
        { op: 'replace', path: '/timeline/0/text/content', value: 'Welcome' },
        { op: 'add', path: '/timeline/0/text/style/fontSize', value: 48 },
        { op: 'replace', path: '/timeline/3/audio/volume', value: 0.2 },
      ],
      lines: [
        'text “Hello” → “Welcome”',
        'changed the font size of text “Welcome”',
        'audio “Theme song”: volume 0.5 → 0.2',
      ],
    },
    {
      name: 'two long captions alike at first show where they differ',
      patch: [
        {
          op: 'replace',
          path: '/timeline/4/text/content',
          value: 'This caption is far too long to read in one go, and it ends with the word pear.',
        },
      ],
      lines: ['text “…with the word apple.” → “…with the word pear.”'],
    },
    {
      name: 'the spoken audio of a speech line moves the line',
      patch: [
        { op: 'test', path: '/timeline/5/type', value: 'text2speech' },
        { op: 'replace', path: '/timeline/5/text2speech/audio/startTime', value: '00:00:03.000' },
      ],
      lines: ['moved speech line “Good morning” to 00:00:03.000'],
    },
    {
      name: 'moves between places and whole replacements',
      patch: [
        { op: 'move', from: '/timeline/2', path: '/timeline/0' },
        { op: 'replace', path: '/timeline', value: [] },
      ],
      lines: ['moved image “Sunset” to place 1', 'replaced the whole timeline'],
    },
    {
      name: 'an event showing a video clip is named as the clip',
      patch: [
        {
          op: 'add',
          path: '/timeline/-',
          value: {
            type: 'image',
            image: { resources: [{ type: 'video', resourceId: 'beach', video: { volume: 0.5 } }] },
          },
        },
        {
          op: 'add',
          path: '/timeline/-',
          value: { type: 'image', image: { resources: [{ type: 'video', resourceId: 'gone' }] } },
        },
      ],
      lines: ['added video “Beach”', 'added video 4'],
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(summarisePatch(before, c.patch, nameOf, translate)).toEqual(c.lines);
    });
  }

  describe('names transitions', () => {
    const noon = { timeline: [...before.timeline, image('sunset')] };
    (noon.timeline[6] as ReturnType<typeof image>).image.resources.push({ resourceId: 'noon' });
    const crossfade = { type: 'crossfade', duration: '00:00:00.500' };
    const transitionCases: { name: string; patch: PatchOperation[]; lines: string[] }[] = [
      {
        name: 'a crossfade before a picture by its resource name',
        patch: [{ op: 'add', path: '/timeline/6/image/resources/1/transition', value: crossfade }],
        lines: ['added a 0.5 s crossfade before “Noon”'],
      },
      {
        name: 'a changed and a removed change between pictures',
        patch: [
          { op: 'add', path: '/timeline/6/image/resources/1/transition', value: crossfade },
          {
            op: 'replace',
            path: '/timeline/6/image/resources/1/transition/type',
            value: 'wipe-left',
          },
          { op: 'remove', path: '/timeline/6/image/resources/1/transition' },
        ],
        lines: [
          'added a 0.5 s crossfade before “Noon”',
          'changed the transition before “Noon” to a 0.5 s wipe from the left',
          'removed the transition before “Noon”',
        ],
      },
      {
        name: 'an event fading in and sliding out, each side on its line',
        patch: [
          {
            op: 'add',
            path: '/timeline/0/text/transition',
            value: {
              in: { type: 'fade', duration: '00:00:00.300' },
              out: { type: 'slide-left', duration: '00:00:01.0' },
            },
          },
          { op: 'replace', path: '/timeline/0/text/transition/in/duration', value: '00:00:00.800' },
          { op: 'remove', path: '/timeline/0/text/transition' },
        ],
        lines: [
          'added a 0.3 s fade-in to text “Hello”',
          'added a 1 s slide out to the left to text “Hello”',
          'changed the transition of text “Hello” to a 0.8 s fade-in',
          'removed the transitions of text “Hello”',
        ],
      },
      {
        name: 'a new title brings its fade-in, a new picture its crossfade',
        patch: [
          {
            op: 'add',
            path: '/timeline/-',
            value: {
              type: 'text',
              text: {
                content: 'Title',
                transition: { in: { type: 'zoom', duration: '00:00:00.500' } },
              },
            },
          },
          {
            op: 'add',
            path: '/timeline/2/image/resources/-',
            value: { resourceId: 'elsewhere', transition: crossfade },
          },
        ],
        lines: [
          'added text “Title”',
          'added a 0.5 s zoom in to text “Title”',
          'changed the pictures of image “Sunset”',
          'added a 0.5 s crossfade before picture 2 of image “Sunset”',
        ],
      },
      {
        name: 'a changed easing',
        patch: [{ op: 'add', path: '/timeline/2/image/position/easing', value: 'ease-in-out' }],
        lines: ['changed the easing of image “Sunset”'],
      },
    ];
    const named = (id: string) => (id === 'noon' ? 'Noon' : nameOf(id));
    for (const c of transitionCases) {
      it(c.name, () => {
        expect(summarisePatch(noon, c.patch, named, translate)).toEqual(c.lines);
      });
    }

    it('in Japanese', () => {
      changeLanguage('ja');
      expect(summarisePatch(noon, transitionCases[0].patch, named, translate)).toEqual([
        '「Noon」の前に0.5秒のクロスフェードを追加',
      ]);
    });
  });

  it('speaks Japanese too', () => {
    changeLanguage('ja');
    expect(
      summarisePatch(
        before,
        [
          { op: 'replace', path: '/timeline/0/text/startTime', value: '00:00:05.000' },
          { op: 'remove', path: '/timeline/2' },
        ],
        nameOf,
        translate,
      ),
    ).toEqual(['テキスト「Hello」: 開始 00:00:01.000 → 00:00:05.000', '画像「Sunset」を削除']);
  });

  it('leaves the timeline it was given untouched', () => {
    const copy = JSON.parse(JSON.stringify(before)) as unknown;
    summarisePatch(before, [{ op: 'remove', path: '/timeline/0' }], nameOf, translate);
    expect(before).toEqual(copy);
  });
});
