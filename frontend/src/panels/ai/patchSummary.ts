import type { PatchOperation } from '../../bridge/backend';
import type { Translate, TranslationKey } from '../../i18n/i18n';
import type { TransitionSide } from '../../utils/transitions';
import { durationText, transitionName } from '../../utils/transitions';

// What an AI edit changed, in plain words, read from the model's JSON Patch
// itself. The operations are replayed on a copy of the timeline they were
// applied to, so that each one names the event as it was at that moment.

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
type JsonObject = { [key: string]: Json };

const FIELDS = [
  'position',
  'size',
  'style',
  'volume',
  'loop',
  'zIndex',
  'resources',
  'speaker',
  'audio',
  'fontSize',
  'fontColor',
  'backgroundColor',
  'align',
  'easing',
] as const;

function isObject(value: Json | undefined): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function pointerTokens(pointer: string): string[] {
  if (pointer === '') {
    return [];
  }
  return pointer
    .split('/')
    .slice(1)
    .map((token) => token.replace(/~1/g, '/').replace(/~0/g, '~'));
}

/** An array index as the patch applier reads it: "-" and negatives count from the end. */
function arrayIndex(token: string, length: number, inserting: boolean): number | null {
  if (token === '-') {
    return inserting ? length : null;
  }
  if (!/^-?\d+$/.test(token)) {
    return null;
  }
  let index = Number(token);
  if (index < 0) {
    index = inserting ? length + 1 + index : length + index;
  }
  const limit = inserting ? length : length - 1;
  return index >= 0 && index <= limit ? index : null;
}

function clone<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

function parentOf(document: Json, tokens: string[]): Json | undefined {
  let node: Json | undefined = document;
  for (const token of tokens.slice(0, -1)) {
    if (Array.isArray(node)) {
      const index = arrayIndex(token, node.length, false);
      node = index === null ? undefined : node[index];
    } else if (isObject(node)) {
      node = node[token];
    } else {
      return undefined;
    }
  }
  return node;
}

function valueAt(document: Json, tokens: string[]): Json | undefined {
  if (tokens.length === 0) {
    return document;
  }
  const parent = parentOf(document, tokens);
  const last = tokens[tokens.length - 1];
  if (Array.isArray(parent)) {
    const index = arrayIndex(last, parent.length, false);
    return index === null ? undefined : parent[index];
  }
  return isObject(parent) ? parent[last] : undefined;
}

function removeAt(document: Json, tokens: string[]): Json | undefined {
  const parent = parentOf(document, tokens);
  const last = tokens[tokens.length - 1];
  if (Array.isArray(parent)) {
    const index = arrayIndex(last, parent.length, false);
    return index === null ? undefined : parent.splice(index, 1)[0];
  }
  if (isObject(parent) && last in parent) {
    const removed = parent[last];
    delete parent[last];
    return removed;
  }
  return undefined;
}

function addAt(document: Json, tokens: string[], value: Json): void {
  const parent = parentOf(document, tokens);
  const last = tokens[tokens.length - 1];
  if (Array.isArray(parent)) {
    const index = arrayIndex(last, parent.length, true);
    if (index !== null) {
      parent.splice(index, 0, value);
    }
  } else if (isObject(parent)) {
    parent[last] = value;
  }
}

/** Applies one operation to the copy; the whole document when the path is empty. */
function apply(document: { root: Json }, operation: PatchOperation): void {
  const tokens = pointerTokens(operation.path);
  const value = clone((operation.value ?? null) as Json);
  switch (operation.op) {
    case 'add':
    case 'replace':
      if (tokens.length === 0) {
        document.root = value;
      } else {
        if (operation.op === 'replace') {
          removeAt(document.root, tokens);
        }
        addAt(document.root, tokens, value);
      }
      break;
    case 'remove':
      removeAt(document.root, tokens);
      break;
    case 'move':
    case 'copy': {
      const from = pointerTokens(operation.from ?? '');
      const source = clone(valueAt(document.root, from) ?? null);
      if (operation.op === 'move') {
        removeAt(document.root, from);
      }
      addAt(document.root, tokens, source);
      break;
    }
  }
}

/** A text on one line (line breaks shown as " / "). */
function oneLine(text: string): string {
  return text.trim().replace(/\s*\n\s*/g, ' / ');
}

const EXCERPT = 40;
const CONTEXT = 12;

/**
 * The parts of two texts that show where they differ: the same stretch of
 * each around the first difference, cut with "…", so that two long captions
 * that begin alike do not read the same.
 */
export function differenceExcerpts(before: string, after: string): [string, string] {
  const a = oneLine(before);
  const b = oneLine(after);
  if (a.length <= EXCERPT && b.length <= EXCERPT) {
    return [a, b];
  }
  let first = 0;
  while (first < a.length && first < b.length && a[first] === b[first]) {
    first++;
  }
  let endA = a.length;
  let endB = b.length;
  while (endA > first && endB > first && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }
  let from = Math.max(0, first - CONTEXT);
  // From the start of a word, where words are spaced.
  const space = a.lastIndexOf(' ', from);
  if (from > 0 && space >= 0 && from - space <= 8) {
    from = space + 1;
  }
  const excerpt = (text: string, end: number) => {
    const to = Math.min(text.length, Math.max(end + CONTEXT, from + CONTEXT * 2), from + EXCERPT);
    return `${from > 0 ? '…' : ''}${text.slice(from, to)}${to < text.length ? '…' : ''}`;
  };
  return [excerpt(a, endA), excerpt(b, endB)];
}

type Scalar = string | number | boolean;

function isScalar(value: Json | undefined): value is Scalar {
  return typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean';
}

function shortText(text: unknown): string {
  const line = (typeof text === 'string' ? text : '').trim().split('\n')[0] ?? '';
  return line.length > 30 ? `${line.slice(0, 30)}…` : line;
}

/** Names an event the way a user recognises it. */
function describeEvent(
  events: Json[],
  index: number,
  event: Json | undefined,
  nameOf: (resourceId: string) => string | undefined,
  t: Translate,
): string {
  const type = isObject(event) && typeof event.type === 'string' ? event.type : '';
  const member = isObject(event) ? event[type] : undefined;
  const body = isObject(member) ? member : {};
  const ordinal = () =>
    events.slice(0, index + 1).filter((item) => isObject(item) && item.type === type).length || 1;
  switch (type) {
    case 'text':
      return t('changes.targets.text', { text: shortText(body.content) });
    case 'text2speech':
      return t('changes.targets.speech', { text: shortText(body.text) });
    case 'image': {
      const first = Array.isArray(body.resources) ? body.resources[0] : undefined;
      const id = isObject(first) && typeof first.resourceId === 'string' ? first.resourceId : '';
      const name = id === '' ? undefined : nameOf(id);
      // An event that begins with a video clip is named as the clip.
      const clip = isObject(first) && first.type === 'video';
      if (name !== undefined) {
        return t(clip ? 'changes.targets.video_named' : 'changes.targets.image_named', { name });
      }
      return t(clip ? 'changes.targets.video_numbered' : 'changes.targets.image_numbered', {
        number: ordinal(),
      });
    }
    case 'audio': {
      const id = typeof body.resourceId === 'string' ? body.resourceId : '';
      const name = id === '' ? undefined : nameOf(id);
      return name !== undefined
        ? t('changes.targets.audio_named', { name })
        : t('changes.targets.audio_numbered', { number: ordinal() });
    }
    default:
      return t('changes.targets.event', { number: index + 1 });
  }
}

/** "a 0.5 s fade-in": the words of one transition node, or null when it is none. */
function transitionWords(
  side: TransitionSide,
  node: Json | undefined,
  t: Translate,
): { kind: string; duration: string } | null {
  if (!isObject(node) || typeof node.type !== 'string') {
    return null;
  }
  const duration = typeof node.duration === 'string' ? node.duration : undefined;
  return { kind: transitionName(side, node.type, t), duration: durationText(duration, t) };
}

/** The "in" and "out" of an event's transition node, each in words. */
function eventTransitionLines(
  node: Json | undefined,
  sides: readonly ('in' | 'out')[],
  key: 'changes.transition_added' | 'changes.transition_changed',
  target: string,
  t: Translate,
): string[] {
  const lines: string[] = [];
  for (const side of sides) {
    const words = transitionWords(side, isObject(node) ? node[side] : undefined, t);
    if (words !== null) {
      lines.push(t(key, { ...words, target }));
    }
  }
  return lines;
}

/** A picture of an image event: by its resource's name, else by its place. */
function pictureName(
  entry: Json | undefined,
  index: number,
  target: string,
  nameOf: (resourceId: string) => string | undefined,
  t: Translate,
): string {
  const id = isObject(entry) && typeof entry.resourceId === 'string' ? entry.resourceId : '';
  const name = id === '' ? undefined : nameOf(id);
  return name !== undefined
    ? t('changes.picture_named', { name })
    : t('changes.picture_numbered', { number: index + 1, target });
}

/** What the transitions of a newly added event or picture are. */
function addedTransitionLines(
  event: Json | undefined,
  target: string,
  nameOf: (resourceId: string) => string | undefined,
  t: Translate,
): string[] {
  const type = isObject(event) && typeof event.type === 'string' ? event.type : '';
  const body = isObject(event) ? event[type] : undefined;
  if (!isObject(body)) {
    return [];
  }
  const lines = eventTransitionLines(
    body.transition,
    ['in', 'out'],
    'changes.transition_added',
    target,
    t,
  );
  const entries = Array.isArray(body.resources) ? body.resources : [];
  entries.forEach((entry, index) => {
    const words = transitionWords('change', isObject(entry) ? entry.transition : undefined, t);
    if (words !== null) {
      lines.push(
        t('changes.change_added', {
          ...words,
          picture: pictureName(entry, index, target, nameOf, t),
        }),
      );
    }
  });
  return lines;
}

function fieldName(tokens: string[], t: Translate): string {
  // The member inside the event's own object ("position", "style", ...), or
  // inside its style or audio when that is where the change happened.
  const inner = tokens.slice(3).filter((token) => !/^-?\d+$/.test(token) && token !== '-');
  const known = [...inner].reverse().find((token) => (FIELDS as readonly string[]).includes(token));
  const key = known ?? 'other';
  return t(`changes.fields.${key}` as TranslationKey);
}

/** Whether a path leads to or into a transition of an event or of one of its pictures. */
function isTransitionPath(tokens: string[]): boolean {
  return (
    tokens.length >= 4 &&
    (tokens[3] === 'transition' ||
      (tokens[2] === 'image' && tokens[3] === 'resources' && tokens[5] === 'transition'))
  );
}

/** The lines of an operation on a transition; the operation is applied to the copy. */
function transitionChangeLines(
  document: { root: Json },
  operation: PatchOperation,
  tokens: string[],
  target: (index: number | null) => string,
  nameOf: (resourceId: string) => string | undefined,
  t: Translate,
): string[] {
  const list = valueAt(document.root, ['timeline']);
  const who = target(arrayIndex(tokens[1], Array.isArray(list) ? list.length : 0, false));
  const forEntry = tokens[3] === 'resources';
  const root = tokens.slice(0, forEntry ? 6 : 4);
  const whole = tokens.length === root.length;
  const entries = valueAt(document.root, tokens.slice(0, 4));
  const entryIndex =
    forEntry && Array.isArray(entries) ? arrayIndex(tokens[4], entries.length, false) : null;
  // Named as it was before the operation, which may take it away.
  const picture =
    entryIndex !== null && Array.isArray(entries)
      ? pictureName(entries[entryIndex], entryIndex, who, nameOf, t)
      : '';
  apply(document, operation);
  const after = valueAt(document.root, root);
  const added = operation.op === 'add' || operation.op === 'copy' || operation.op === 'move';
  if (forEntry) {
    const words = transitionWords('change', after, t);
    if (words === null) {
      return [t('changes.change_removed', { picture })];
    }
    return [
      t(added && whole ? 'changes.change_added' : 'changes.change_changed', { ...words, picture }),
    ];
  }
  if (operation.op === 'remove' && tokens.length <= 5) {
    return [t('changes.transition_removed', { target: who })];
  }
  const side = tokens[4];
  const sides: readonly ('in' | 'out')[] = side === 'in' || side === 'out' ? [side] : ['in', 'out'];
  const key =
    added && tokens.length <= 5 ? 'changes.transition_added' : 'changes.transition_changed';
  return eventTransitionLines(after, sides, key, who, t);
}

const TIME_FIELDS: Record<string, TranslationKey> = {
  startTime: 'changes.fields.start',
  endTime: 'changes.fields.end',
};

/** The name of a single value that changed: "volume", "start", "position x". */
function valueName(tokens: string[], t: Translate): string {
  const last = tokens[tokens.length - 1];
  const time = TIME_FIELDS[last];
  if (time !== undefined) {
    return t(time);
  }
  const field = fieldName(tokens, t);
  return (FIELDS as readonly string[]).includes(last) || /^-?\d+$/.test(last)
    ? field
    : `${field} ${last}`;
}

function shownValue(value: Scalar): string {
  return typeof value === 'string' ? oneLine(value) : String(value);
}

/** One line per operation of the patch that changed something. */
export function summarisePatch(
  before: unknown,
  patch: readonly PatchOperation[],
  nameOf: (resourceId: string) => string | undefined,
  t: Translate,
): string[] {
  const document = { root: clone((before ?? { timeline: [] }) as Json) };
  const lines: string[] = [];
  const events = (): Json[] => {
    const root = document.root;
    return isObject(root) && Array.isArray(root.timeline) ? root.timeline : [];
  };
  const target = (index: number | null, event?: Json) => {
    const list = events();
    if (index === null) {
      return t('changes.targets.event', { number: '?' });
    }
    return describeEvent(list, index, event ?? list[index], nameOf, t);
  };

  for (const operation of patch) {
    if (operation.op === 'test') {
      continue;
    }
    const tokens = pointerTokens(operation.path);
    const inTimeline = tokens[0] === 'timeline';
    const list = events();
    const last = tokens[tokens.length - 1];
    const value = (operation.value ?? null) as Json;
    let line: string | null = null;
    // Lines that follow the operation's own: the transitions it brought.
    let extra: string[] = [];

    if (tokens.length === 0 || (inTimeline && tokens.length === 1)) {
      line = t('changes.replaced_all');
    } else if (inTimeline && tokens.length === 2) {
      const inserting =
        operation.op === 'add' || operation.op === 'copy' || operation.op === 'move';
      const index = arrayIndex(tokens[1], list.length, inserting);
      if (operation.op === 'add') {
        apply(document, operation);
        line = t('changes.added', { target: target(index) });
        if (index !== null) {
          extra = addedTransitionLines(events()[index], target(index), nameOf, t);
        }
      } else if (operation.op === 'remove') {
        line = t('changes.removed', { target: target(index) });
      } else if (operation.op === 'replace') {
        line = t('changes.changed_event', { target: target(index) });
      } else {
        const fromTokens = pointerTokens(operation.from ?? '');
        const fromIndex =
          fromTokens[0] === 'timeline' && fromTokens.length === 2
            ? arrayIndex(fromTokens[1], list.length, false)
            : null;
        const moved = target(fromIndex);
        line =
          operation.op === 'move'
            ? t('changes.reordered', { target: moved, position: (index ?? 0) + 1 })
            : t('changes.copied', { target: moved });
      }
    } else if (inTimeline && isTransitionPath(tokens)) {
      lines.push(...transitionChangeLines(document, operation, tokens, target, nameOf, t));
      continue;
    } else if (inTimeline) {
      const index = arrayIndex(tokens[1], list.length, false);
      const who = target(index);
      const member = tokens[2];
      const ownTime =
        tokens.length === 4 ||
        (member === 'text2speech' && tokens[3] === 'audio' && tokens.length === 5);
      const previous = valueAt(document.root, tokens);
      const isText =
        tokens.length === 4 &&
        ((member === 'text' && last === 'content') ||
          (member === 'text2speech' && last === 'text'));
      if (operation.op === 'remove') {
        line = t('changes.removed_field', { target: who, field: fieldName(tokens, t) });
      } else if (isText && typeof previous === 'string' && typeof value === 'string') {
        const [was, now] = differenceExcerpts(previous, value);
        const kind = t(member === 'text' ? 'changes.kinds.text' : 'changes.kinds.speech');
        line = t('changes.changed_text_from', { kind, before: was, after: now });
      } else if (
        (operation.op === 'replace' || operation.op === 'add') &&
        isScalar(previous) &&
        isScalar(value)
      ) {
        line = t('changes.value', {
          target: who,
          field: valueName(tokens, t),
          before: shownValue(previous),
          after: shownValue(value),
        });
      } else if (ownTime && last === 'startTime' && typeof value === 'string') {
        line = t('changes.moved', { target: who, time: value });
      } else if (ownTime && last === 'endTime' && typeof value === 'string') {
        line = t('changes.set_end', { target: who, time: value });
      } else if (
        tokens.length === 4 &&
        ((member === 'text' && last === 'content') || (member === 'text2speech' && last === 'text'))
      ) {
        line = t('changes.changed_text', { target: who, text: shortText(value) });
      } else {
        line = t('changes.changed', { target: who, field: fieldName(tokens, t) });
      }
      if (operation.op === 'add' && tokens.length === 5 && tokens[3] === 'resources') {
        const words = transitionWords('change', isObject(value) ? value.transition : undefined, t);
        const entries = valueAt(document.root, tokens.slice(0, 4));
        const at = arrayIndex(last, Array.isArray(entries) ? entries.length : 0, true) ?? 0;
        if (words !== null) {
          extra = [
            t('changes.change_added', {
              ...words,
              picture: pictureName(value, at, who, nameOf, t),
            }),
          ];
        }
      }
    }
    if (operation.op !== 'add' || !(inTimeline && tokens.length === 2)) {
      apply(document, operation);
    }
    if (line !== null && lines[lines.length - 1] !== line) {
      lines.push(line);
    }
    lines.push(...extra);
  }
  return lines;
}
