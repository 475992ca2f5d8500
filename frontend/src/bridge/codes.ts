// The stable codes of the backend: the faults it knows and the problems its
// checks find, each with the names of its values. Written by `make
// bridge-methods` from the backend's tables (a backend test fails when they
// differ); do not edit it by hand. The page's explanations are tables typed
// by these codes, so that a code without its explanation does not compile.

/** Each fault the backend knows (error_codes.h), with the names of its values. */
export interface ErrorCodeValues {
  'bridge.bad_request': never;
  'bridge.unknown_method': 'method';
  'bridge.internal': 'message';
  'session.none': never;
  'project.not_found': 'id';
  'project.invalid_id': 'id';
  'project.linked': 'path';
  'project.busy': 'activity';
  'project.name_too_long': 'count' | 'max';
  'project.name_forbidden': 'character' | 'position';
  'project.name_not_text': never;
  'model.no_api_key': never;
  'model.unauthorized': 'status' | 'message';
  'model.rate_limited': 'status' | 'message';
  'model.overloaded': 'message';
  'model.http_error': 'status' | 'message';
  'model.unknown_model': 'model' | 'message';
  'model.not_found': 'url';
  'model.unreachable': 'url' | 'message';
  'model.connection_refused': 'url';
  'model.timed_out': 'url' | 'seconds';
  'model.stream_error': 'message';
  'model.max_tokens': never;
  'model.refusal': never;
  'model.no_json_block': 'attempts';
  'model.invalid_answer': 'attempts' | 'message';
  'model.address_unsafe': 'address';
  'model.address_malformed': 'address';
  'model.address_missing': never;
  'model.name_missing': never;
  'model.provider_unknown': 'provider';
  'model.key_not_sent': 'url' | 'peer';
  'speech.not_configured': never;
  'speech.unreachable': 'host' | 'port' | 'message' | 'server';
  'speech.invalid_address': 'host' | 'port';
  'speech.not_an_engine': 'host' | 'port' | 'status' | 'server';
  'speech.failed': 'status' | 'message';
  'speech.unknown_style': 'label' | 'styleId';
  'speech.unauthorized': 'server' | 'status';
  'speech.unknown_voice': 'label' | 'voice' | 'server';
  'speech.no_voices': 'host' | 'port';
  'speech.invalid_audio': 'seconds' | 'message';
  'speech.settings_unreadable': never;
  'speech.not_saved': never;
  'settings.out_of_range': 'field' | 'value' | 'minimum' | 'maximum';
  'program.not_found': 'program';
  'ffmpeg.not_ffmpeg': 'path';
  'ffmpeg.missing': never;
  'ffprobe.missing': never;
  'render.output_not_absolute': 'path';
  'render.output_is_folder': 'path';
  'render.output_folder_missing': 'folder';
  'render.output_folder_readonly': 'folder';
  'render.empty_timeline': never;
  'render.cancelled': never;
  'render.subtitles_unwritable': 'path';
  'export.unknown_format': 'format';
  'export.empty_timeline': never;
  'export.write_failed': 'path' | 'message';
  'resource.unsupported': 'path' | 'extension';
  'resource.missing': 'path';
  'resource.too_large': 'path' | 'size' | 'limit';
  'clip.no_video_stream': 'path';
  'clip.decode_failed': 'name' | 'path' | 'message';
}

export type ErrorCode = keyof ErrorCodeValues;

/**
 * Each kind of problem the timeline's checks find (problem_codes.h), with the
 * names of its values; any may also carry "omitted", the number of problems of
 * its kind not listed after it.
 */
export interface ProblemCodeValues {
  'text.outside_frame': 'pixels';
  'text.overlap': 'other' | 'others' | 'more' | 'speechCaption';
  'text.low_contrast': 'ratio' | 'minimum';
  'text.too_small': 'pixels' | 'minimum';
  'text.too_fast': 'characters' | 'seconds' | 'needed' | 'rate';
  'frame.empty': 'seconds';
  'picture.upscaled': 'scale' | 'name';
  'frame.unfilled': 'percent' | 'name';
  'speech.overlap': 'other' | 'milliseconds';
  'speech.unvoiced': 'speaker';
  'speech.masked':
    'speechDb' | 'otherDb' | 'headroom' | 'source' | 'name' | 'other' | 'lowerDb' | 'together';
  'event.beyond_end': 'what' | 'entry' | 'trimStart' | 'duration';
  'resource.missing': 'resource' | 'name';
}

export type ProblemCode = keyof ProblemCodeValues;

/** The kinds of problems the backend mends in one certain step (QuickFixProblem). */
export const QUICK_FIX_CODES: ReadonlySet<ProblemCode> = new Set<ProblemCode>([
  'text.outside_frame',
  'text.overlap',
  'text.low_contrast',
  'frame.empty',
  'speech.masked',
]);
