import type { AIProgress, RenderProgress } from '../bridge/eventNames';

// Short texts and fractions for the progress events of the two long jobs.

const MAX_ATTEMPTS = 3;

/** "generating, attempt 2/3" or "voicing 1/2". */
export function aiProgressText(progress: AIProgress): string {
  const parts = [progress.stage];
  if (progress.attempt > 0) {
    parts.push(`attempt ${progress.attempt}/${MAX_ATTEMPTS}`);
  }
  if (progress.total > 0) {
    parts.push(`${progress.done}/${progress.total}`);
  }
  return parts.join(' ');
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

/** "frames 120/300". */
export function renderProgressText(progress: RenderProgress): string {
  return progress.total > 0
    ? `${progress.stage} ${progress.done}/${progress.total}`
    : progress.stage;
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
