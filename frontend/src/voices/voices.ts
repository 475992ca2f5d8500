import type { EngineVoice } from '../bridge/backend';
import type { ProjectSettingData, Resource, VoiceSettings } from '../models/session';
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

/** True when both voices sound the same (a missing scale is the engine's default). */
export function sameVoice(a: VoiceSettings, b: VoiceSettings): boolean {
  return (
    a.styleId === b.styleId &&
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

/**
 * The credit line of every voice the timeline's speech uses, as the voices
 * ask to be credited ("VOICEVOX:四国めたん"), once each.
 */
export function voiceCredits(
  timeline: TimelineData | null,
  settings: ProjectSettingData | null,
  engine: readonly EngineVoice[],
): string[] {
  const credits: string[] = [];
  for (const label of speakingLabels(timeline)) {
    const voice = settings?.voices?.[label];
    const found = voice === undefined ? null : styleOf(engine, voice.styleId);
    const line = found === null ? null : `VOICEVOX:${found.voice.name}`;
    if (line !== null && !credits.includes(line)) {
      credits.push(line);
    }
  }
  return credits;
}
