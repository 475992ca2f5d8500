import type { TranslationKey, TranslationValues } from '../i18n/i18n';

// Rules for the numeric fields of the settings forms. Each reads a decimal
// integer from the leading digits of the typed text and answers null when the
// value must be ignored (the field then shows its previous value again).

function leadingInteger(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}

/** A port from 1 to 65535. */
export function parsePort(text: string): number | null {
  const value = leadingInteger(text);
  return value !== null && value >= 1 && value <= 65535 ? value : null;
}

/** A size or frame rate of at least 1, without upper limit. */
export function parsePositiveInteger(text: string): number | null {
  const value = leadingInteger(text);
  return value !== null && value > 0 ? value : null;
}

// The same rules with a reason for the user when a value is refused. H.264 in
// the pixel format players accept (4:2:0) needs even frame sizes.

export type FieldCheck =
  { ok: true; value: number } | { ok: false; key: TranslationKey; values?: TranslationValues };

export const SIZE_LIMITS = { min: 16, max: 7680 };
export const FPS_LIMITS = { min: 1, max: 120 };

function wholeNumber(text: string): number | null {
  return /^\s*\d+\s*$/.test(text) ? Number.parseInt(text, 10) : null;
}

/** A frame width or height: a whole even number within the limits. */
export function checkFrameSize(text: string): FieldCheck {
  const value = wholeNumber(text);
  if (value === null || value < SIZE_LIMITS.min || value > SIZE_LIMITS.max) {
    return { ok: false, key: 'validation.size_range', values: SIZE_LIMITS };
  }
  if (value % 2 !== 0) {
    const suggestion = value + 1 > SIZE_LIMITS.max ? value - 1 : value + 1;
    return { ok: false, key: 'validation.size_even', values: { suggestion } };
  }
  return { ok: true, value };
}

/** Frames per second: a whole number within the limits. */
export function checkFrameRate(text: string): FieldCheck {
  const value = wholeNumber(text);
  return value === null || value < FPS_LIMITS.min || value > FPS_LIMITS.max
    ? { ok: false, key: 'validation.fps_range', values: FPS_LIMITS }
    : { ok: true, value };
}

/** A port from 1 to 65535. */
export function checkPort(text: string): FieldCheck {
  const value = wholeNumber(text);
  return value === null || value < 1 || value > 65535
    ? { ok: false, key: 'validation.port_range' }
    : { ok: true, value };
}
