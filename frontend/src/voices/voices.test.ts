import { describe, expect, it } from 'vitest';
import { ENGINE_VOICES } from '../test/engineVoices';
import { ProjectSettingData, Resource } from '../models/session';
import { TimelineData } from '../models/timeline';
import { defaultVoice, freeStyle, speakingLabels, staleSpeechLines, voiceCredits } from './voices';
import { VoiceSettings } from '../models/session';

const engine = ENGINE_VOICES;

function line(speaker: string, recording?: string) {
  return {
    type: 'text2speech',
    text2speech: {
      text: 'x',
      speaker,
      audio: recording === undefined ? undefined : { resourceId: recording },
    },
  };
}

function recording(id: string, voice?: Record<string, unknown>) {
  return Resource.createFrom({ id, type: 'audio', audio: { filePath: `audio/${id}.wav`, voice } });
}

const timeline = TimelineData.createFrom({
  timeline: [
    line('narrator', 'r1'),
    { type: 'text', text: {} },
    line('guide', 'r2'),
    line('narrator', 'r3'),
    line('new'),
  ],
});

describe('staleSpeechLines', () => {
  it.each([
    ['no voices stored: nothing is stale', {}, []],
    ['the same voices as spoken', { narrator: { styleId: 2 }, guide: { styleId: 0 } }, []],
    [
      'a default scale written out is the same voice',
      { narrator: { styleId: 2, speedScale: 1 } },
      [],
    ],
    ['the narrator changed style', { narrator: { styleId: 3 } }, [0, 3]],
    ['the narrator changed speed', { narrator: { styleId: 2, speedScale: 1.5 } }, [0, 3]],
    ['only the guide stored, as it spoke', { guide: { styleId: 0 } }, []],
    ['an unvoiced line is never stale', { new: { styleId: 1 } }, []],
    [
      'the narrator moved to the built-in voice',
      { narrator: { styleId: 2, engine: 'builtin', voice: 'en-us' } },
      [0, 3],
    ],
  ])('%s', (_, voices, stale) => {
    const resources = [
      recording('r1', { styleId: 2 }),
      recording('r2', { styleId: 0 }),
      recording('r3', { styleId: 2 }),
    ];
    expect(
      staleSpeechLines(timeline, resources, ProjectSettingData.createFrom({ voices })),
    ).toEqual(stale);
  });

  it('counts a line spoken before voices were recorded once its label has a voice', () => {
    const resources = [recording('r1'), recording('r2', { styleId: 0 }), recording('r3')];
    const settings = ProjectSettingData.createFrom({ voices: { narrator: { styleId: 2 } } });
    expect(staleSpeechLines(timeline, resources, settings)).toEqual([0, 3]);
  });
});

describe('the cast', () => {
  it('lists the speaking labels once, in the order they first speak', () => {
    expect(speakingLabels(timeline)).toEqual(['narrator', 'guide', 'new']);
  });

  it.each([
    [[], 2],
    [[2], 0],
    [[2, 0, 3], 1],
    [[0, 1, 2, 3], 2],
  ])('with %j taken the free style is %d', (taken, style) => {
    expect(freeStyle(engine, taken)).toBe(style);
  });

  it('credits each voice the speech uses once, by the engine name', () => {
    const settings = ProjectSettingData.createFrom({
      voices: {
        narrator: { styleId: 2 },
        guide: { styleId: 0 },
        new: { styleId: 3 },
        unused: { styleId: 1 },
      },
    });
    expect(voiceCredits(timeline, settings, engine)).toEqual([
      'VOICEVOX:四国めたん',
      'VOICEVOX:ずんだもん',
    ]);
  });

  it('credits the other engines by voice, through the names it is given', () => {
    const settings = ProjectSettingData.createFrom({
      voices: {
        narrator: { styleId: 0, engine: 'speechServer', voice: 'nova' },
        guide: { styleId: 0, engine: 'builtin', voice: 'en-us' },
        new: { styleId: 3 },
      },
    });
    const names = {
      speechServer: (voice: string) => `server ${voice}`,
      builtin: (voice: string) => `built-in ${voice}`,
    };
    expect(voiceCredits(timeline, settings, engine, names)).toEqual([
      'server nova',
      'built-in en-us',
      'VOICEVOX:ずんだもん',
    ]);
  });

  it.each([
    ['the engine answers: its first free style', engine, false, [], { styleId: 2 }],
    [
      'no engine, a server: its first free voice',
      [],
      true,
      ['alloy', 'nova'],
      { styleId: 0, engine: 'speechServer', voice: 'nova' },
    ],
    [
      'no engine, a server listing none: the usual name',
      [],
      true,
      [],
      { styleId: 0, engine: 'speechServer', voice: 'alloy' },
    ],
    [
      'nothing set: the built-in voice',
      [],
      false,
      [],
      { styleId: 0, engine: 'builtin', voice: 'en-us' },
    ],
  ])('a new label: %s', (_, voicevox, configured, listed, expected) => {
    const taken = [
      VoiceSettings.createFrom({ styleId: 0, engine: 'speechServer', voice: 'alloy' }),
    ];
    expect({ ...defaultVoice(taken, voicevox, { configured, voices: listed }, 'en') }).toEqual(
      expected,
    );
  });
});
