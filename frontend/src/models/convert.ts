// Shared plumbing of the document mirrors: every mirror accepts a plain
// object or its JSON text, and converts nested documents to their own mirror
// types. Mirrors never check content; values are copied as they arrive.

export type Source = Record<string, unknown>;

export interface MirrorClass<T> {
  createFrom(source?: unknown): T;
}

/** Reads a constructor argument: JSON text is parsed, anything else is used as is. */
export function toSource(source: unknown): Source {
  const value = typeof source === 'string' ? (JSON.parse(source) as unknown) : source;
  return value !== null && typeof value === 'object' ? (value as Source) : {};
}

/**
 * Converts a member that holds a document (or a list of documents) into its
 * mirror type. Absent and null values are kept as they are, so that a list
 * read as null stays null.
 */
export function convertValues<T>(value: unknown, mirror: MirrorClass<T>): T;
export function convertValues<T>(value: unknown, mirror: MirrorClass<T>, asList: true): T[];
export function convertValues<T>(value: unknown, mirror: MirrorClass<T>, asList = false): T | T[] {
  if (value === undefined || value === null) {
    return value as unknown as T;
  }
  if (Array.isArray(value)) {
    return value.map((item) => convertValues(item, mirror));
  }
  if (asList) {
    return value as unknown as T[];
  }
  return typeof value === 'object' ? mirror.createFrom(value) : (value as T);
}

/** Converts an object of named documents (by a user's names); absent stays absent. */
export function convertRecord<T>(
  value: unknown,
  mirror: MirrorClass<T>,
): Record<string, T> | undefined {
  if (value === undefined || value === null || typeof value !== 'object' || Array.isArray(value)) {
    return undefined;
  }
  const converted: Record<string, T> = {};
  for (const [name, item] of Object.entries(value as Source)) {
    converted[name] = mirror.createFrom(item);
  }
  return converted;
}

/** Converts an optional member: absent stays absent. */
export function convertOptional<T>(value: unknown, mirror: MirrorClass<T>): T | undefined {
  return value === undefined || value === null ? undefined : convertValues(value, mirror);
}
