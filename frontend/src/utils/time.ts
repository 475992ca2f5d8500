// Conversions between time texts (HH:MM:SS.mmm) and milliseconds.

const TIME_PATTERN = /^(\d{2}):([0-5]\d):([0-5]\d)\.(\d{1,3})$/;

/** Reads a time text; a fraction of 5 is 500 ms. */
export function timeToMilliseconds(text: string): number {
  const match = TIME_PATTERN.exec(text);
  if (match === null) {
    throw new Error(
      `Invalid time format: ${text}. Expected format: HH:MM:SS.m (e.g., 00:02:35.500)`,
    );
  }
  const [, hours, minutes, seconds, fraction] = match;
  return (
    Number(hours) * 3_600_000 +
    Number(minutes) * 60_000 +
    Number(seconds) * 1_000 +
    Number(fraction.padEnd(3, '0'))
  );
}

function pad(value: number, digits: number): string {
  return String(value).padStart(digits, '0');
}

/** Writes milliseconds as HH:MM:SS.mmm; fractions of a millisecond are cut off. */
export function millisecondsToTime(milliseconds: number): string {
  if (milliseconds < 0) {
    throw new Error(`Milliseconds must be non-negative: ${milliseconds}`);
  }
  const total = Math.floor(milliseconds);
  const hours = Math.floor(total / 3_600_000);
  const minutes = Math.floor((total % 3_600_000) / 60_000);
  const seconds = Math.floor((total % 60_000) / 1_000);
  return `${pad(hours, 2)}:${pad(minutes, 2)}:${pad(seconds, 2)}.${pad(total % 1_000, 3)}`;
}

/** A time of the video to a tenth of a second, as "0:03.5". */
export function clock(milliseconds: number): string {
  const tenths = Math.floor(milliseconds / 100);
  const minutes = Math.floor(tenths / 600);
  const seconds = (tenths % 600) / 10;
  return `${minutes}:${seconds.toFixed(1).padStart(4, '0')}`;
}
