import { Event } from '../../models/timeline';
import type { AudioEvent } from '../../models/timeline';
import { millisecondsToTime } from '../../utils/time';
import { durationMilliseconds, fittedInOut } from '../../utils/transitions';

// Changing how an audio event fades in and out, as the block's form does:
// always on a copy, and a fade of 0 is left out, so that a document goes back
// to the bytes it had before.

/** How long an audio event rises from silence and falls back to it, in ms. */
export interface SoundFades {
  inMs: number;
  outMs: number;
}

export function fadesOf(audio: AudioEvent): SoundFades {
  return { inMs: durationMilliseconds(audio.fadeIn), outMs: durationMilliseconds(audio.fadeOut) };
}

function fadeText(milliseconds: number): string | undefined {
  const whole = Math.max(0, Math.round(milliseconds));
  return whole > 0 ? millisecondsToTime(whole) : undefined;
}

/** A copy of the audio event with these fades. */
export function withFades(event: Event, fades: SoundFades): Event {
  const copy = Event.createFrom(JSON.parse(JSON.stringify(event)) as unknown);
  if (copy.audio !== undefined) {
    copy.audio.fadeIn = fadeText(fades.inMs);
    copy.audio.fadeOut = fadeText(fades.outMs);
  }
  return copy;
}

/**
 * The fades as the mix plays them when they do not fit: a looped sound plays
 * to the end of the video, so only a sound that ends with its event is
 * shortened; null when they are played as set.
 */
export function shortenedFades(audio: AudioEvent, eventMs: number): SoundFades | null {
  const { inMs, outMs } = fadesOf(audio);
  if (audio.loop || eventMs <= 0) {
    return null;
  }
  const fitted = fittedInOut(inMs, outMs, eventMs);
  return fitted.shortened ? { inMs: fitted.in, outMs: fitted.out } : null;
}
