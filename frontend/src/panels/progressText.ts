import type { AIProgress, RenderProgress } from '../bridge/eventPayloads';
import type { Translate } from '../i18n/i18n';

// Short texts and fractions for the progress events of the two long jobs.

const MAX_ATTEMPTS = 3;

/** "Generating, attempt 2 of 3" or "Voicing speech lines (1 of 2)". */
export function aiProgressText(progress: AIProgress, t: Translate): string {
  const attempt = { attempt: progress.attempt, total: MAX_ATTEMPTS };
  switch (progress.stage) {
    case 'generating':
      return t('progress.generating', attempt);
    case 'editing':
      return t('progress.editing', attempt);
    case 'adjusting':
      return progress.attempt > 0
        ? t('progress.adjusting_attempt', attempt)
        : t('progress.adjusting');
    case 'voicing':
      return t('progress.voicing', { done: progress.done, total: progress.total });
    default:
      return progress.stage;
  }
}

const RENDER_STAGES: Record<string, [number, number]> = {
  validating: [0, 5],
  audio: [5, 15],
  frames: [15, 90],
  encoding: [90, 100],
};

/** The rendering's overall percentage, each stage taking its share. */
export function renderPercentage(progress: RenderProgress): number {
  const [from, to] = RENDER_STAGES[progress.stage] ?? [0, 100];
  const fraction = progress.total > 0 ? Math.min(progress.done / progress.total, 1) : 0;
  return Math.round(from + (to - from) * fraction);
}

/** "Drawing frames (120 of 300)". */
export function renderProgressText(progress: RenderProgress, t: Translate): string {
  switch (progress.stage) {
    case 'validating':
      return t('progress.validating');
    case 'audio':
      return t('progress.audio');
    case 'frames':
      return t('progress.frames', { done: progress.done, total: progress.total });
    case 'encoding':
      return t('progress.encoding');
    default:
      return progress.stage;
  }
}

/** "1:05" for 65 seconds. */
export function clockText(seconds: number): string {
  const whole = Math.max(0, Math.round(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** The time left and the speed while frames are encoded, once they are known. */
export function renderSpeed(progress: RenderProgress): { time: string; fps: string } | null {
  if (progress.stage !== 'frames' || !progress.elapsed || progress.done <= 0) {
    return null;
  }
  return {
    time: clockText(progress.remaining ?? 0),
    fps: (progress.done / progress.elapsed).toFixed(1),
  };
}
