import type { EngineVoice } from '../bridge/backend';
import { VoiceSettings } from '../models/session';
import type { ProjectSettingData, Resource } from '../models/session';
import type { TimelineData } from '../models/timeline';

// The voices of a project's speaker labels, as the backend keeps them: which
// labels speak, which lines were spoken in an earlier voice, and the credit
// lines their voices ask for.

/** One of the four scales of a voice, with the engine's default and range. */
export interface VoiceScale {
  member: 'speedScale' | 'pitchScale' | 'intonationScale' | 'volumeScale';
  fallback: number;
  min: number;
  max: number;
  step: number;
}

export const VOICE_SCALES: readonly VoiceScale[] = [
  { member: 'speedScale', fallback: 1, min: 0.5, max: 2, step: 0.05 },
  { member: 'pitchScale', fallback: 0, min: -0.15, max: 0.15, step: 0.01 },
  { member: 'intonationScale', fallback: 1, min: 0, max: 2, step: 0.05 },
  { member: 'volumeScale', fallback: 1, min: 0, max: 2, step: 0.05 },
];

/** The engines a label can speak with. */
export type SpeechEngine = 'voicevox' | 'speechServer' | 'builtin';

/** The engine of a voice: VOICEVOX when it names none. */
export function engineOf(voice: VoiceSettings): SpeechEngine {
  return voice.engine === 'speechServer' || voice.engine === 'builtin' ? voice.engine : 'voicevox';
}

/** The timbres a built-in voice can take after its name ("en-us+f3"). */
export const BUILTIN_VARIANTS: readonly string[] = [
  'f1',
  'f2',
  'f3',
  'f4',
  'f5',
  'm1',
  'm2',
  'm3',
  'm4',
  'm5',
  'm6',
  'm7',
];

/** True when both voices sound the same (a missing scale is the engine's default). */
export function sameVoice(a: VoiceSettings, b: VoiceSettings): boolean {
  const engine = engineOf(a);
  return (
    engine === engineOf(b) &&
    (engine === 'voicevox' ? a.styleId === b.styleId : a.voice === b.voice) &&
    VOICE_SCALES.every(
      (scale) => (a[scale.member] ?? scale.fallback) === (b[scale.member] ?? scale.fallback),
    )
  );
}

/** The speaker labels of the timeline's speech lines, in the order they first speak. */
export function speakingLabels(timeline: TimelineData | null): string[] {
  const labels: string[] = [];
  for (const event of timeline?.timeline ?? []) {
    const label = event.type === 'text2speech' ? event.text2speech?.speaker : undefined;
    if (label !== undefined && label !== '' && !labels.includes(label)) {
      labels.push(label);
    }
  }
  return labels;
}

/**
 * The positions of the voiced lines whose label now has another voice than
 * the one they were spoken in (a line spoken before voices were recorded
 * counts once its label has a voice of its own).
 */
export function staleSpeechLines(
  timeline: TimelineData | null,
  resources: readonly Resource[],
  settings: ProjectSettingData | null,
): number[] {
  const voices = settings?.voices ?? {};
  const recordings = new Map(resources.map((resource) => [resource.id, resource]));
  const stale: number[] = [];
  (timeline?.timeline ?? []).forEach((event, index) => {
    const line = event.type === 'text2speech' ? event.text2speech : undefined;
    const voice = line === undefined ? undefined : voices[line.speaker];
    if (line?.audio === undefined || voice === undefined) {
      return;
    }
    const spoken = recordings.get(line.audio.resourceId)?.audio?.voice;
    if (spoken === undefined || !sameVoice(spoken, voice)) {
      stale.push(index);
    }
  });
  return stale;
}

/** The engine's voice and style of a style id, when the engine offers it. */
export function styleOf(
  engine: readonly EngineVoice[],
  styleId: number,
): { voice: EngineVoice; style: EngineVoice['styles'][number] } | null {
  for (const voice of engine) {
    const style = voice.styles.find((item) => item.id === styleId);
    if (style !== undefined) {
      return { voice, style };
    }
  }
  return null;
}

/** The first style of the engine that none of `taken` uses, else the engine's first. */
export function freeStyle(engine: readonly EngineVoice[], taken: readonly number[]): number | null {
  const styles = engine.flatMap((voice) => voice.styles.map((style) => style.id));
  return styles.find((id) => !taken.includes(id)) ?? styles[0] ?? null;
}

/** How a credit names a voice of the other engines. */
export interface CreditNames {
  speechServer: (voice: string) => string;
  builtin: (voice: string) => string;
}

/**
 * The credit line of every voice the timeline's speech uses, once each: as
 * VOICEVOX voices ask to be credited ("VOICEVOX:四国めたん"), and the voice
 * and its server or the built-in voice for the others.
 */
export function voiceCredits(
  timeline: TimelineData | null,
  settings: ProjectSettingData | null,
  engine: readonly EngineVoice[],
  names?: CreditNames,
): string[] {
  const credits: string[] = [];
  for (const label of speakingLabels(timeline)) {
    const voice = settings?.voices?.[label];
    let line: string | null = null;
    if (voice !== undefined && engineOf(voice) !== 'voicevox') {
      const name = voice.voice ?? '';
      if (names !== undefined) {
        line = engineOf(voice) === 'speechServer' ? names.speechServer(name) : names.builtin(name);
      }
    } else {
      const found = voice === undefined ? null : styleOf(engine, voice.styleId);
      line = found === null ? null : `VOICEVOX:${found.voice.name}`;
    }
    if (line !== null && !credits.includes(line)) {
      credits.push(line);
    }
  }
  return credits;
}

/**
 * The voice a new label is given in the editor: the first free VOICEVOX
 * style when the engine answers, else the speech server's first free voice
 * when one is set, else the built-in voice of the interface's language.
 */
export function defaultVoice(
  voices: readonly VoiceSettings[],
  engine: readonly EngineVoice[],
  server: { configured: boolean; voices: readonly string[] },
  language: string,
): VoiceSettings {
  const style = freeStyle(
    engine,
    voices.filter((voice) => engineOf(voice) === 'voicevox').map((voice) => voice.styleId),
  );
  if (style !== null) {
    return VoiceSettings.createFrom({ styleId: style });
  }
  if (server.configured) {
    const taken = voices.map((voice) => voice.voice);
    const name = server.voices.find((item) => !taken.includes(item)) ?? server.voices[0] ?? 'alloy';
    return VoiceSettings.createFrom({ styleId: 0, engine: 'speechServer', voice: name });
  }
  return VoiceSettings.createFrom({
    styleId: 0,
    engine: 'builtin',
    voice: language === 'ja' ? 'ja' : 'en-us',
  });
}
