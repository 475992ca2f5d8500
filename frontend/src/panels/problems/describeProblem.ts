import type { TimelineProblem } from '../../bridge/backend';
import type { ProblemCode, ProblemCodeValues } from '../../bridge/codes';
import { QUICK_FIX_CODES } from '../../bridge/codes';
import type { Translate, TranslationKey, TranslationValues } from '../../i18n/i18n';
import { clock, timeToMilliseconds } from '../../utils/time';

// A problem of the timeline in the user's words, from its code and values.

/** The values a problem of that code may carry, by their names in the backend's table. */
type ValuesOf<C extends ProblemCode> = Partial<Record<ProblemCodeValues[C], string | number>>;

type Sentence<C extends ProblemCode> = (values: ValuesOf<C>, t: Translate) => string;

/** The values that are there, for a text to be filled with. */
function filled(values: Partial<Record<string, string | number>>): TranslationValues {
  return Object.fromEntries(
    Object.entries(values).filter(
      (entry): entry is [string, string | number] => entry[1] !== undefined,
    ),
  );
}

/** The sentence of a problem that is its text with the values filled in. */
const plain =
  (key: TranslationKey): Sentence<ProblemCode> =>
  (values, t) =>
    t(key, filled(values));

// One sentence for each code of the backend's table (bridge/codes.ts): a code
// without one, or a value it does not carry, does not compile, and the
// translation keys make sure each has its text in every language.
const SENTENCES: { [C in ProblemCode]: Sentence<C> } = {
  'text.outside_frame': plain('problems.codes.text.outside_frame'),
  // A caption drawn over several others names the next few ("others", a
  // comma-separated list) and counts the rest ("more").
  'text.overlap': (values, t) => {
    if (values.others === undefined && values.more === undefined) {
      return t('problems.codes.text.overlap', filled(values));
    }
    const named =
      1 +
      String(values.others ?? '')
        .split(',')
        .filter((other) => other.trim() !== '').length;
    const more = Number(values.more ?? 0);
    return more > 0
      ? t('problems.codes.text.overlap_more', { ...filled(values), count: named, more })
      : t('problems.codes.text.overlap_others', { ...filled(values), count: named });
  },
  'text.low_contrast': plain('problems.codes.text.low_contrast'),
  'text.too_small': plain('problems.codes.text.too_small'),
  'text.too_fast': plain('problems.codes.text.too_fast'),
  'frame.empty': plain('problems.codes.frame.empty'),
  'frame.unfilled': plain('problems.codes.frame.unfilled'),
  'picture.upscaled': plain('problems.codes.picture.upscaled'),
  'speech.overlap': plain('problems.codes.speech.overlap'),
  'speech.unvoiced': plain('problems.codes.speech.unvoiced'),
  // The sound that drowns the line is named (an audio event or a clip by its
  // resource, another line by its words) with how far to lower it.
  'speech.masked': (values, t) => {
    const { source, name, lowerDb } = values;
    if (lowerDb === undefined || (source !== 'audio' && source !== 'clip' && source !== 'speech')) {
      return t('problems.codes.speech.masked', filled(values));
    }
    const named =
      name === undefined && source !== 'speech'
        ? t(`problems.codes.speech.masked_source.${source}_unnamed`)
        : t(`problems.codes.speech.masked_source.${source}`, { name: String(name ?? '') });
    return values.together === undefined
      ? t('problems.codes.speech.masked_by', { ...filled(values), source: named })
      : t('problems.codes.speech.masked_by_together', { ...filled(values), source: named });
  },
  // An event that ends before it starts, a clip trimmed past its end and a
  // time past the latest a timeline holds say so; an entry starting after its
  // event ends is the plain message.
  'event.beyond_end': (values, t) => {
    const { what } = values;
    return what === 'event' || what === 'trim' || what === 'range'
      ? t(`problems.codes.event.beyond_end_${what}`, filled(values))
      : t('problems.codes.event.beyond_end', filled(values));
  },
  'resource.missing': (values, t) =>
    t('problems.codes.resource.missing', {
      ...filled(values),
      resource: String(values.name ?? values.resource ?? ''),
    }),
};

/**
 * Whether the page offers the problem's quick fix: speech drowned by another
 * line is not mended by lowering the rest of the mix under the speech.
 */
export function offersQuickFix(problem: TimelineProblem): boolean {
  if (!QUICK_FIX_CODES.has(problem.code)) {
    return false;
  }
  return !(problem.code === 'speech.masked' && problem.values.source === 'speech');
}

export function describeProblem(problem: TimelineProblem, t: Translate): string {
  const sentence = describeOne(problem, t);
  // Each kind of problem is listed a bounded number of times; the last one
  // listed counts the rest.
  const omitted = Number(problem.values.omitted ?? 0);
  return omitted > 0 ? t('problems.omitted', { problem: sentence, count: omitted }) : sentence;
}

function describeOne(problem: TimelineProblem, t: Translate): string {
  const values: Record<string, string | number> = { ...problem.values, code: problem.code };
  if (!Object.hasOwn(SENTENCES, problem.code)) {
    return t('problems.codes.unknown', values);
  }
  const sentence: Sentence<ProblemCode> = SENTENCES[problem.code];
  return sentence(values, t);
}

/** Where a problem lies, as "0:03.5–0:05.0". */
export function problemTime(problem: TimelineProblem): string {
  const start = timeToMilliseconds(problem.startTime);
  const end = timeToMilliseconds(problem.endTime);
  return end > start ? `${clock(start)}–${clock(end)}` : clock(start);
}
