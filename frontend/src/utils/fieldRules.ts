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
