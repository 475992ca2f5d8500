/*
 * Keeps all of the program's error codes in a single X-macro list, ZELK_ERROR_CODES. Each entry
 * gives an identifier, the dotted code text and the space-separated names of the values its errors
 * carry. The list is expanded twice: once into a constexpr ErrorCode per entry inside namespace
 * codes, for code that raises or checks a fault, and once into the kAllErrorCodes table of code
 * text and value names. Because both come from one entry, adding or removing a code changes both
 * in step, in the same order. Nothing here holds state; every object is constexpr and fixed at
 * compile time.
 */
#pragma once

#include <string_view>

namespace zelk {

// The stable name of a fault the program knows, "area.what": callers, tests
// and the page decide by it, people read the error's text. The page has an
// explanation for each, in both languages, filled from the error's values.
struct ErrorCode {
  // A view into a string literal from ZELK_ERROR_CODES, so it never dangles, and copying an
  // ErrorCode copies no text.
  std::string_view name;
};

// Every code, with the named values its errors carry. One list, so that the
// page's table of codes is generated from it.
#define ZELK_ERROR_CODES(X)                                                                  \
  /* The bridge and the session */                                                        \
  X(BridgeBadRequest, "bridge.bad_request", "")                                            \
  X(BridgeUnknownMethod, "bridge.unknown_method", "method")                                \
  X(BridgeInternal, "bridge.internal", "message")                                          \
  X(SessionNone, "session.none", "")                                                       \
  /* Projects */                                                                           \
  X(ProjectNotFound, "project.not_found", "id")                                            \
  X(ProjectInvalidId, "project.invalid_id", "id")                                          \
  X(ProjectLinked, "project.linked", "path")                                               \
  X(ProjectBusy, "project.busy", "activity")                                               \
  X(ProjectNameTooLong, "project.name_too_long", "count max")                              \
  X(ProjectNameForbidden, "project.name_forbidden", "character position")                 \
  X(ProjectNameNotText, "project.name_not_text", "")                                       \
  /* The language model */                                                                 \
  X(ModelNoApiKey, "model.no_api_key", "")                                                 \
  X(ModelUnauthorized, "model.unauthorized", "status message")                             \
  X(ModelRateLimited, "model.rate_limited", "status message")                              \
  X(ModelOverloaded, "model.overloaded", "message")                                        \
  X(ModelHttpError, "model.http_error", "status message")                                  \
  X(ModelUnknownModel, "model.unknown_model", "model message")                             \
  X(ModelNotFound, "model.not_found", "url")                                               \
  X(ModelUnreachable, "model.unreachable", "url message")                                  \
  X(ModelConnectionRefused, "model.connection_refused", "url")                             \
  X(ModelTimedOut, "model.timed_out", "url seconds")                                       \
  X(ModelStreamError, "model.stream_error", "message")                                     \
  X(ModelMaxTokens, "model.max_tokens", "")                                                \
  X(ModelRefusal, "model.refusal", "")                                                     \
  X(ModelNoJsonBlock, "model.no_json_block", "attempts")                                   \
  X(ModelInvalidAnswer, "model.invalid_answer", "attempts message")                        \
  X(ModelAddressUnsafe, "model.address_unsafe", "address")                                 \
  X(ModelAddressMalformed, "model.address_malformed", "address")                           \
  X(ModelAddressMissing, "model.address_missing", "")                                      \
  X(ModelNameMissing, "model.name_missing", "")                                            \
  X(ModelProviderUnknown, "model.provider_unknown", "provider")                            \
  X(ModelKeyNotSent, "model.key_not_sent", "url peer")                                     \
  /* The speech engine */                                                                  \
  X(SpeechNotConfigured, "speech.not_configured", "")                                      \
  X(SpeechUnreachable, "speech.unreachable", "host port message server")                   \
  X(SpeechInvalidAddress, "speech.invalid_address", "host port")                           \
  X(SpeechNotAnEngine, "speech.not_an_engine", "host port status server")                  \
  X(SpeechFailed, "speech.failed", "status message")                                       \
  X(SpeechUnknownStyle, "speech.unknown_style", "label styleId")                           \
  X(SpeechUnauthorized, "speech.unauthorized", "server status")                            \
  X(SpeechUnknownVoice, "speech.unknown_voice", "label voice server")                      \
  X(SpeechNoVoices, "speech.no_voices", "host port")                                       \
  X(SpeechInvalidAudio, "speech.invalid_audio", "seconds message")                         \
  X(SpeechSettingsUnreadable, "speech.settings_unreadable", "")                            \
  X(SpeechNotSaved, "speech.not_saved", "")                                                \
  /* Settings */                                                                           \
  X(SettingsOutOfRange, "settings.out_of_range", "field value minimum maximum")            \
  /* Outside programs */                                                                   \
  X(ProgramNotFound, "program.not_found", "program")                                       \
  X(FfmpegNotFfmpeg, "ffmpeg.not_ffmpeg", "path")                                          \
  X(FfmpegMissing, "ffmpeg.missing", "")                                                   \
  X(FfprobeMissing, "ffprobe.missing", "")                                                 \
  /* Rendering */                                                                          \
  X(RenderOutputNotAbsolute, "render.output_not_absolute", "path")                         \
  X(RenderOutputIsFolder, "render.output_is_folder", "path")                               \
  X(RenderOutputFolderMissing, "render.output_folder_missing", "folder")                   \
  X(RenderOutputFolderReadonly, "render.output_folder_readonly", "folder")                 \
  X(RenderEmptyTimeline, "render.empty_timeline", "")                                      \
  X(RenderCancelled, "render.cancelled", "")                                               \
  X(RenderSubtitlesUnwritable, "render.subtitles_unwritable", "path")                      \
  /* Exports for other editors */                                                          \
  X(ExportUnknownFormat, "export.unknown_format", "format")                                \
  X(ExportEmptyTimeline, "export.empty_timeline", "")                                      \
  X(ExportWriteFailed, "export.write_failed", "path message")                              \
  /* Resources */                                                                          \
  X(ResourceUnsupported, "resource.unsupported", "path extension")                         \
  X(ResourceMissing, "resource.missing", "path")                                          \
  X(ResourceTooLarge, "resource.too_large", "path size limit")                             \
  /* Video clips */                                                                        \
  X(ClipNoVideoStream, "clip.no_video_stream", "path")                                     \
  X(ClipDecodeFailed, "clip.decode_failed", "name path message")

namespace codes {
// Each X(name, text, values) becomes codes::name, an inline constexpr ErrorCode holding text; the
// values column is dropped here. For example, X(ProjectNotFound, "project.not_found", "id") yields
// codes::ProjectNotFound whose name is "project.not_found". Being inline, the constants can be
// defined in a header included by many files without duplicate definitions.
#define ZELK_DECLARE_ERROR_CODE(name, text, values) inline constexpr ErrorCode name{text};
// Defines one constant per list entry; the helper macro is undefined right after, so the same
// macro name is free for the table expansion below.
ZELK_ERROR_CODES(ZELK_DECLARE_ERROR_CODE)
#undef ZELK_DECLARE_ERROR_CODE
}  // namespace codes

// One code with the names of its values (separated by spaces).
struct ErrorCodeEntry {
  // The dotted code text, equal to the name of the codes:: constant from the same list entry.
  std::string_view code;
  // Value names separated by spaces, empty for codes whose errors carry none; "count max" means
  // two values, count and max.
  std::string_view values;
};

// One element per list entry, in list order, so its length is the number of codes. The comma each
// expansion leaves after the last element is allowed in a braced initializer.
inline constexpr ErrorCodeEntry kAllErrorCodes[] = {
#define ZELK_LIST_ERROR_CODE(name, text, values) {text, values},
    ZELK_ERROR_CODES(ZELK_LIST_ERROR_CODE)
#undef ZELK_LIST_ERROR_CODE
};

}  // namespace zelk
