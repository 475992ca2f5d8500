// The size of a file in words a user reads at a glance.

const UNITS = ['KB', 'MB', 'GB'];

/** "850 KB", "12 MB", "1.4 GB" (powers of 1000, as file managers show them). */
export function sizeText(bytes: number): string {
  let value = Math.max(0, bytes) / 1000;
  let unit = 0;
  while (value >= 1000 && unit < UNITS.length - 1) {
    value /= 1000;
    unit++;
  }
  const shown = value >= 10 || unit === 0 ? Math.round(value).toString() : value.toFixed(1);
  return `${unit === 0 && value < 1 ? '<1' : shown} ${UNITS[unit]}`;
}
