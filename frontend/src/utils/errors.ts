/** The message of an error object, or the fallback for anything else (a rejected text). */
export function messageOr(error: unknown, fallback: string): string {
  return error instanceof Error ? error.message : fallback;
}
