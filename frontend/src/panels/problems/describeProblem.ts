import type { TimelineProblem } from '../../bridge/backend';
import type { Translate, TranslationKey } from '../../i18n/i18n';
import { timeToMilliseconds } from '../../utils/time';

// A problem of the timeline in the user's words, from its code and values.

const KNOWN = new Set([
  'text.outside_frame',
  'text.overlap',
  'text.low_contrast',
  'text.too_small',
  'text.too_fast',
  'frame.empty',
  'picture.upscaled',
  'speech.overlap',
  'speech.unvoiced',
  'speech.masked',
  'event.beyond_end',
  'resource.missing',
]);

/** The codes whose mend is certain, made by the backend in one step. */
export const QUICK_FIXES = new Set([
  'text.outside_frame',
  'text.overlap',
  'text.low_contrast',
  'frame.empty',
  'speech.masked',
]);

export function describeProblem(problem: TimelineProblem, t: Translate): string {
  const sentence = describeOne(problem, t);
  // Each kind of problem is listed a bounded number of times; the last one
  // listed counts the rest.
  const omitted = Number(problem.values.omitted ?? 0);
  return omitted > 0 ? t('problems.omitted', { problem: sentence, count: omitted }) : sentence;
}

function describeOne(problem: TimelineProblem, t: Translate): string {
  const values: Record<string, string | number> = { ...problem.values, code: problem.code };
  if (problem.code === 'resource.missing') {
    values.resource = String(problem.values.name ?? problem.values.resource ?? '');
  }
  if (!KNOWN.has(problem.code)) {
    return t('problems.codes.unknown', values);
  }
  // An event that ends before it starts, a clip trimmed past its end and a
  // time past the latest a timeline holds say so; an entry starting after its
  // event ends is the plain message.
  if (
    problem.code === 'event.beyond_end' &&
    (values.what === 'event' || values.what === 'trim' || values.what === 'range')
  ) {
    return t(`problems.codes.event.beyond_end_${values.what}`, values);
  }
  // A caption drawn over several others names the next few ("others", a
  // comma-separated list) and counts the rest ("more").
  if (
    problem.code === 'text.overlap' &&
    (values.others !== undefined || values.more !== undefined)
  ) {
    const named =
      1 +
      String(values.others ?? '')
        .split(',')
        .filter((other) => other.trim() !== '').length;
    const more = Number(values.more ?? 0);
    return more > 0
      ? t('problems.codes.text.overlap_more', { ...values, count: named, more })
      : t('problems.codes.text.overlap_others', { ...values, count: named });
  }
  return t(`problems.codes.${problem.code}` as TranslationKey, values);
}

/** A time of the video to a tenth of a second, as "0:03.5". */
function clock(milliseconds: number): string {
  const tenths = Math.floor(milliseconds / 100);
  const minutes = Math.floor(tenths / 600);
  const seconds = (tenths % 600) / 10;
  return `${minutes}:${seconds.toFixed(1).padStart(4, '0')}`;
}

/** Where a problem lies, as "0:03.5–0:05.0". */
export function problemTime(problem: TimelineProblem): string {
  const start = timeToMilliseconds(problem.startTime);
  const end = timeToMilliseconds(problem.endTime);
  return end > start ? `${clock(start)}–${clock(end)}` : clock(start);
}
