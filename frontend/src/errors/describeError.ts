import type { TranslationKey, TranslationValues } from '../i18n/i18n';

// Turns a backend error text (the whole chain, outermost step first) into
// words a user can act on, and the place where it can be fixed. The texts
// matched here are the backend's own; anything unknown answers null and the
// panel shows its general message with the text as details.

/** Where the user can fix the cause. */
export type FixAction = 'app-settings' | 'project-settings';

/** The field of a form that the cause belongs to. */
export type FixField = 'ffmpeg' | 'output' | 'voicevox' | 'api-key' | 'model';

export interface Described {
  key: TranslationKey;
  values?: TranslationValues;
  action?: FixAction;
  field?: FixField;
}

/** The error's text: a rejected call carries a plain string. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') {
    return error;
  }
  if (error instanceof Error) {
    return error.message;
  }
  return String(error);
}

const MAX_MESSAGE = 300;

function shorten(text: string): string {
  const trimmed = text.trim();
  return trimmed.length > MAX_MESSAGE ? `${trimmed.slice(0, MAX_MESSAGE)}…` : trimmed;
}

/** The `error.message` of a JSON error body, or the body itself. */
function bodyMessage(body: string): string {
  try {
    const parsed = JSON.parse(body) as {
      error?: { message?: unknown } | string;
      message?: unknown;
    };
    if (typeof parsed.error === 'string') {
      return shorten(parsed.error);
    }
    if (typeof parsed.error?.message === 'string') {
      return shorten(parsed.error.message);
    }
    if (typeof parsed.message === 'string') {
      return shorten(parsed.message);
    }
  } catch {
    // Not JSON: the body as it came.
  }
  return shorten(body) || '—';
}

function describeStatus(status: number, body: string): Described {
  // A model name the server does not know: its own words say "model".
  if ((status === 404 || status === 400) && /model/i.test(body)) {
    return {
      key: 'causes.model_unknown',
      values: { message: bodyMessage(body) },
      action: 'app-settings',
      field: 'model',
    };
  }
  if (status === 401 || status === 403) {
    return {
      key: 'causes.api_key_rejected',
      values: { status },
      action: 'app-settings',
      field: 'api-key',
    };
  }
  if (status === 429) {
    return { key: 'causes.rate_limited' };
  }
  if (status === 529 || /overloaded/i.test(body)) {
    return { key: 'causes.overloaded' };
  }
  return { key: 'causes.model_error', values: { status, message: bodyMessage(body) } };
}

type Rule = (text: string) => Described | null;

const rules: Rule[] = [
  (text) => {
    const match = /model settings refused: ([\s\S]*)$/.exec(text);
    return match ? { key: 'model.refused', values: { message: match[1] }, field: 'model' } : null;
  },
  (text) => {
    const match = /(no (?:address|model name) is set for the OpenAI-compatible server[^\n]*)$/.exec(
      text,
    );
    return match
      ? {
          key: 'model.refused',
          values: { message: match[1] },
          action: 'app-settings',
          field: 'model',
        }
      : null;
  },
  (text) =>
    text.includes('Claude APIキーが設定されていません')
      ? { key: 'causes.no_api_key', action: 'app-settings', field: 'api-key' }
      : null,
  (text) => {
    const match = /API request failed with status code: (\d+) and response: ([\s\S]*)$/.exec(text);
    return match ? describeStatus(Number(match[1]), match[2]) : null;
  },
  (text) => {
    const match = /the model service reported an error during the answer: ([\s\S]*)$/.exec(text);
    if (match === null) {
      return null;
    }
    return /overloaded/i.test(match[1])
      ? { key: 'causes.overloaded' }
      : { key: 'causes.stream_error', values: { message: shorten(match[1]) } };
  },
  (text) => (text.includes('stop_reason max_tokens') ? { key: 'causes.max_tokens' } : null),
  (text) => (text.includes('stop_reason refusal') ? { key: 'causes.refusal' } : null),
  (text) => {
    const match = /failed to call Claude API: (Post "[^"]*": [\s\S]*)$/.exec(text);
    return match
      ? { key: 'causes.unreachable', values: { message: shorten(match[1]) }, field: 'model' }
      : null;
  },
  (text) =>
    /failed after 3 attempts|after 3 attempts:/.test(text)
      ? { key: 'causes.invalid_answer' }
      : null,
  (text) => {
    const match = /ffmpeg executable not found or invalid: ([^\n]*)$/.exec(text);
    return match
      ? {
          key: 'causes.ffmpeg_invalid',
          values: { path: match[1] },
          action: 'app-settings',
          field: 'ffmpeg',
        }
      : null;
  },
  (text) =>
    /exec: "ffmpeg": executable file not found/.test(text)
      ? { key: 'causes.ffmpeg_missing', action: 'app-settings', field: 'ffmpeg' }
      : null,
  (text) => (/exec: "ffprobe"/.test(text) ? { key: 'causes.ffprobe_missing' } : null),
  (text) =>
    text.includes('the output path must be a full path')
      ? { key: 'causes.output_not_absolute', field: 'output' }
      : null,
  (text) =>
    text.includes('the output path is a folder')
      ? { key: 'causes.output_is_folder', field: 'output' }
      : null,
  (text) => {
    const match = /the output folder does not exist: ([^\n]*)$/.exec(text);
    return match
      ? { key: 'causes.output_folder_missing', values: { folder: match[1] }, field: 'output' }
      : null;
  },
  (text) => {
    const match = /the output folder is not writable: ([^\n]*)$/.exec(text);
    return match
      ? { key: 'causes.output_folder_readonly', values: { folder: match[1] }, field: 'output' }
      : null;
  },
  (text) => (text.endsWith('no active session') ? { key: 'causes.no_session' } : null),
];

/** The cause of a backend failure in the user's terms, or null when unknown. */
export function describeError(error: unknown): Described | null {
  const text = errorText(error);
  for (const rule of rules) {
    const described = rule(text);
    if (described !== null) {
      return described;
    }
  }
  return null;
}
