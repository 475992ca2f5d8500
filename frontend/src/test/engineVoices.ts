import type { EngineVoice } from '../bridge/backend';

/** Two speakers with two styles each, listed in the order the fake engine answers them. */
export const ENGINE_VOICES: EngineVoice[] = [
  {
    name: '四国めたん',
    speakerUuid: 'm',
    styles: [
      { name: 'ノーマル', id: 2 },
      { name: 'あまあま', id: 0 },
    ],
  },
  {
    name: 'ずんだもん',
    speakerUuid: 'z',
    styles: [
      { name: 'ノーマル', id: 3 },
      { name: 'あまあま', id: 1 },
    ],
  },
];
