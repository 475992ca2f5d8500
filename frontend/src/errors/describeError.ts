import type { ErrorCode, ErrorCodeValues } from '../bridge/codes';
import type { Translate, TranslationKey, TranslationValues } from '../i18n/i18n';

// Turns a backend failure into words a user can act on, and the place where
// it can be fixed. The backend names every fault it knows with a stable code
// and its values (a host, a path, a status); the explanation is chosen by the
// code alone, in the user's language, while the backend's own text stays
// available as the details. A failure without a known code answers null and
// the panel shows its general message with the text as details.

/** Where the user can fix the cause. */
export type FixAction = 'app-settings' | 'project-settings';

/** The field of a form that the cause belongs to. */
export type FixField = 'ffmpeg' | 'output' | 'voicevox' | 'speech-server' | 'api-key' | 'model';

export interface Described {
  key: TranslationKey;
  values?: TranslationValues;
  action?: FixAction;
  field?: FixField;
}

type Values = Record<string, string | number>;

/** The error's text: a failed call carries the backend's whole text. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') {
    return error;
  }
  if (error instanceof Error) {
    return error.message;
  }
  return String(error);
}

/** The code and values of a failure, when it carries them. */
export function errorCode(error: unknown): { code: string; values: Values } {
  if (error !== null && typeof error === 'object' && 'code' in error) {
    const { code, values } = error as { code: unknown; values?: unknown };
    return {
      code: typeof code === 'string' ? code : '',
      values: values !== null && typeof values === 'object' ? (values as Values) : {},
    };
  }
  return { code: '', values: {} };
}

const MAX_MESSAGE = 300;

function shorten(value: string | number | undefined): string {
  const trimmed = String(value ?? '').trim();
  return trimmed.length > MAX_MESSAGE ? `${trimmed.slice(0, MAX_MESSAGE)}…` : trimmed;
}

/** The values a fault of that code may carry, by their names in the backend's table. */
type ValuesOf<C extends ErrorCode> = Partial<Record<ErrorCodeValues[C], string | number>>;

type Explain<C extends ErrorCode> = (values: ValuesOf<C>) => Described;

const appSettings = (
  key: TranslationKey,
  field: FixField,
  values?: TranslationValues,
): Described => ({
  key,
  values,
  action: 'app-settings',
  field,
});

// One explanation for each code of the backend's table (bridge/codes.ts): a
// code without one, or a value it does not carry, does not compile, and the
// translation keys make sure each has its text in every language.
const EXPLANATIONS: { [C in ErrorCode]: Explain<C> } = {
  'bridge.bad_request': () => ({ key: 'causes.bad_request' }),
  'bridge.unknown_method': (v) => ({
    key: 'causes.unknown_method',
    values: { method: shorten(v.method) },
  }),
  'bridge.internal': (v) => ({
    key: 'causes.internal_error',
    values: { message: shorten(v.message) },
  }),
  'session.none': () => ({ key: 'causes.no_session' }),
  'project.not_found': (v) => ({ key: 'causes.project_not_found', values: { id: shorten(v.id) } }),
  'project.invalid_id': (v) => ({
    key: 'causes.project_invalid_id',
    values: { id: shorten(v.id) },
  }),
  'project.linked': () => ({ key: 'causes.project_linked' }),
  'project.busy': (v) => ({
    key: v.activity === 'rendering' ? 'causes.project_busy_rendering' : 'causes.project_busy_ai',
  }),
  'project.name_too_long': (v) => ({
    key: 'causes.project_name_too_long',
    values: { count: v.count ?? 0, max: v.max ?? 0 },
  }),
  'project.name_forbidden': (v) => ({
    key: 'causes.project_name_forbidden',
    values: { character: shorten(v.character), position: v.position ?? 0 },
  }),
  'project.name_not_text': () => ({ key: 'causes.project_name_not_text' }),
  'model.no_api_key': () => appSettings('causes.no_api_key', 'api-key'),
  'model.unauthorized': (v) =>
    appSettings('causes.api_key_rejected', 'api-key', { status: v.status ?? '' }),
  'model.rate_limited': () => ({ key: 'causes.rate_limited' }),
  'model.overloaded': () => ({ key: 'causes.overloaded' }),
  'model.http_error': (v) => ({
    key: 'causes.model_error',
    values: { status: v.status ?? '', message: shorten(v.message) || '—' },
  }),
  'model.stream_error': (v) => ({
    key: 'causes.stream_error',
    values: { message: shorten(v.message) },
  }),
  'model.max_tokens': () => ({ key: 'causes.max_tokens' }),
  'model.refusal': () => ({ key: 'causes.refusal' }),
  'model.unreachable': (v) => ({
    key: 'causes.unreachable',
    values: { message: shorten(`${v.url ?? ''} ${v.message ?? ''}`) },
    field: 'model',
  }),
  'model.connection_refused': (v) =>
    appSettings('causes.model_connection_refused', 'model', { url: shorten(v.url) }),
  'model.timed_out': (v) =>
    appSettings('causes.model_timed_out', 'model', {
      url: shorten(v.url),
      seconds: v.seconds ?? '',
    }),
  'model.not_found': (v) => appSettings('causes.model_not_found', 'model', { url: shorten(v.url) }),
  'model.unknown_model': (v) =>
    appSettings('causes.model_unknown', 'model', { message: shorten(v.message ?? v.model) }),
  'model.no_json_block': () => ({ key: 'causes.no_json_block' }),
  // Without attempts the answer could not even be read as a stream.
  'model.invalid_answer': (v): Described =>
    v.attempts === undefined
      ? { key: 'causes.unreadable_answer' }
      : { key: 'causes.invalid_answer', values: { attempts: v.attempts } },
  'model.address_unsafe': (v) =>
    appSettings('causes.model_address_unsafe', 'model', { address: shorten(v.address) }),
  'model.address_malformed': (v) =>
    appSettings('causes.model_address_malformed', 'model', { address: shorten(v.address) }),
  'model.address_missing': () => appSettings('causes.model_address_missing', 'model'),
  'model.name_missing': () => appSettings('causes.model_name_missing', 'model'),
  'model.provider_unknown': (v) =>
    appSettings('causes.model_provider_unknown', 'model', { provider: shorten(v.provider) }),
  'model.key_not_sent': (v) =>
    appSettings('causes.model_key_not_sent', 'model', {
      url: shorten(v.url),
      peer: shorten(v.peer),
    }),
  'speech.not_configured': () => appSettings('causes.speech_not_configured', 'voicevox'),
  // The speech server's faults name its address; the engine's its host and port.
  'speech.unreachable': (v) =>
    v.server !== undefined && v.server !== ''
      ? appSettings('causes.speech_server_unreachable', 'speech-server', {
          address: shorten(v.server),
        })
      : appSettings('causes.speech_unreachable', 'voicevox', {
          address: `${v.host ?? ''}:${v.port ?? ''}`,
        }),
  'speech.invalid_address': (v) =>
    appSettings('causes.speech_invalid_address', 'voicevox', {
      address: `${v.host ?? ''}:${v.port ?? ''}`,
    }),
  'speech.not_an_engine': (v) =>
    v.server !== undefined && v.server !== ''
      ? appSettings('causes.speech_server_not_an_engine', 'speech-server', {
          address: shorten(v.server),
        })
      : appSettings('causes.speech_not_an_engine', 'voicevox', {
          address: `${v.host ?? ''}:${v.port ?? ''}`,
        }),
  'speech.unauthorized': (v) =>
    appSettings('causes.speech_unauthorized', 'speech-server', {
      address: shorten(v.server),
      status: v.status ?? '',
    }),
  'speech.unknown_voice': (v) => ({
    key:
      v.server !== undefined && v.server !== ''
        ? 'causes.speech_unknown_voice'
        : 'causes.speech_unknown_builtin_voice',
    values: { label: shorten(v.label), voice: shorten(v.voice), address: shorten(v.server) },
    action: 'project-settings',
  }),
  'speech.no_voices': () => appSettings('causes.speech_no_voices', 'voicevox'),
  // Too long to be one line, or refused outright (a sample rate of 1 Hz).
  'speech.invalid_audio': (v): Described =>
    v.seconds === undefined
      ? { key: 'causes.speech_unusable_audio', values: { message: shorten(v.message) } }
      : { key: 'causes.speech_invalid_audio', values: { seconds: v.seconds } },
  'speech.failed': (v) => ({ key: 'causes.speech_failed', values: { status: v.status ?? '' } }),
  'speech.settings_unreadable': () => ({ key: 'causes.speech_settings_unreadable' }),
  'speech.not_saved': () => ({ key: 'causes.speech_not_saved' }),
  'speech.unknown_style': (v) => ({
    key: 'causes.speech_unknown_style',
    values: { label: shorten(v.label), style: v.styleId ?? '' },
    action: 'project-settings',
  }),
  // A value with no range to name (a word or form that is not one allowed)
  // is told as such.
  'settings.out_of_range': (v): Described =>
    (v.minimum ?? '') === '' && (v.maximum ?? '') === ''
      ? { key: 'causes.not_allowed', values: { field: shorten(v.field), value: shorten(v.value) } }
      : {
          key: 'causes.out_of_range',
          values: { field: shorten(v.field), minimum: v.minimum ?? '', maximum: v.maximum ?? '' },
        },
  'ffmpeg.not_ffmpeg': (v) =>
    appSettings('causes.ffmpeg_invalid', 'ffmpeg', { path: shorten(v.path) }),
  'ffmpeg.missing': () => appSettings('causes.ffmpeg_missing', 'ffmpeg'),
  'ffprobe.missing': () => ({ key: 'causes.ffprobe_missing' }),
  'program.not_found': (v) =>
    v.program === 'ffmpeg'
      ? appSettings('causes.ffmpeg_missing', 'ffmpeg')
      : { key: 'causes.program_missing', values: { program: shorten(v.program) } },
  'render.output_not_absolute': () => ({ key: 'causes.output_not_absolute', field: 'output' }),
  'render.output_is_folder': () => ({ key: 'causes.output_is_folder', field: 'output' }),
  'render.output_folder_missing': (v) => ({
    key: 'causes.output_folder_missing',
    values: { folder: shorten(v.folder) },
    field: 'output',
  }),
  'render.output_folder_readonly': (v) => ({
    key: 'causes.output_folder_readonly',
    values: { folder: shorten(v.folder) },
    field: 'output',
  }),
  'render.empty_timeline': () => ({ key: 'causes.empty_timeline' }),
  'export.unknown_format': (v) => ({
    key: 'causes.export_unknown_format',
    values: { format: shorten(v.format) },
  }),
  'export.empty_timeline': () => ({ key: 'causes.export_empty_timeline' }),
  'export.write_failed': (v) => ({
    key: 'causes.export_write_failed',
    values: { path: shorten(v.path), message: shorten(v.message) },
    field: 'output',
  }),
  'render.cancelled': () => ({ key: 'causes.render_cancelled' }),
  'render.subtitles_unwritable': (v) => ({
    key: 'causes.subtitles_unwritable',
    values: { path: shorten(v.path) },
    field: 'output',
  }),
  'resource.unsupported': (v) => ({
    key: 'causes.resource_unsupported',
    values: { path: shorten(v.path), extension: shorten(v.extension) },
  }),
  'clip.no_video_stream': (v) => ({
    key: 'causes.clip_no_video_stream',
    values: { path: shorten(v.path) },
  }),
  'clip.decode_failed': (v) => ({
    key: 'causes.clip_decode_failed',
    values: { name: shorten(v.name), message: shorten(v.message) },
  }),
  'resource.too_large': (v) => ({
    key: 'causes.resource_too_large',
    values: { path: shorten(v.path), size: shorten(v.size), limit: shorten(v.limit) },
  }),
  'resource.missing': (v) => ({
    key: 'causes.missing_resource',
    values: { message: shorten(v.path) },
  }),
};

/**
 * The page's own faults, which no backend table lists: the program behind the
 * page has stopped (in a browser, the page outlives it), so no call arrives.
 */
const PAGE_EXPLANATIONS: Record<string, () => Described> = {
  'bridge.unreachable': () => ({ key: 'causes.program_stopped' }),
};

/** The explanation of a code with its values, or null when the code has none. */
export function describeCode(code: string, values: Values = {}): Described | null {
  if (Object.hasOwn(PAGE_EXPLANATIONS, code)) {
    return PAGE_EXPLANATIONS[code]();
  }
  if (!Object.hasOwn(EXPLANATIONS, code)) {
    return null;
  }
  const explain: Explain<ErrorCode> = EXPLANATIONS[code as ErrorCode];
  return explain(values);
}

/** The cause of a backend failure in the user's terms, or null when unknown. */
export function describeError(error: unknown): Described | null {
  const { code, values } = errorCode(error);
  return describeCode(code, values);
}

/**
 * A failure as the message a toast shows: its explanation when its code has
 * one, otherwise `otherwise` filled with the failure's own text.
 */
export function failureMessage(
  translate: Translate,
  error: unknown,
  otherwise: TranslationKey,
): string {
  const described = describeError(error);
  return described
    ? translate(described.key, described.values)
    : translate(otherwise, { error: errorText(error) });
}
