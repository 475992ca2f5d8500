/*
 * Chooses, for an error code and its named values, a dictionary key under causes and the values
 * that fill its placeholders, so the command line can print the page's explanation. Explanations
 * maps each code to a function built by Plain, WithValues, Address, EngineOrServer or a lambda of
 * its own; these read values through ValueText and HasValue and trim them with Shorten.
 * ExplanationKey answers only the key. ExplainInEnglish also fetches the text from EnglishCauses,
 * parsed once from the embedded dictionary, and fills in its placeholders.
 */
#include "app/error_explanations.h"

#include <functional>
#include <map>
#include <regex>
#include <string>

#include "backend/base/embedded_file.h"

// Gives the embedded dictionary source. A null file or null data leaves EnglishCauses empty, and
// every English explanation then empty.
extern "C++" const zelk::EmbeddedFile* zelk_page_words_files();

namespace zelk {
namespace {

using Placeholders = std::map<std::string, std::string>;

struct Explanation {
  std::string key;  // under "causes." in the page's dictionary
  Placeholders values;
};

// The first value with that name wins, and a number is written in decimal. A missing value reads
// as an empty string, so code that must tell absent from empty uses HasValue.
std::string ValueText(const ErrorValues& values, const std::string& name) {
  for (const auto& value : values) {
    if (value.name != name) continue;
    if (const auto* text = std::get_if<std::string>(&value.value)) return *text;
    return std::to_string(std::get<int64_t>(value.value));
  }
  return "";
}

bool HasValue(const ErrorValues& values, const std::string& name) {
  for (const auto& value : values)
    if (value.name == name) return true;
  return false;
}

// As the page shortens a value it puts into words.
std::string Shorten(std::string text) {
  constexpr size_t kMost = 300;
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  // Trims spaces, tabs and line breaks at both ends; a text that is all blank becomes empty.
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  if (text.size() <= kMost) return text;
  // The cut counts bytes. Stepping back over UTF-8 continuation bytes (10xxxxxx) lands it on the
  // start of a character: if byte 300 is the second byte of a two-byte character, 299 bytes are
  // kept before the ellipsis.
  size_t cut = kMost;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

using Explain = std::function<Explanation(const ErrorValues&)>;

// The key of a code without values, and one whose values keep their names.
Explain Plain(std::string key) {
  return [key](const ErrorValues&) { return Explanation{key, {}}; };
}
// Each named value is shortened, and one that is missing still appears as an empty text.
Explain WithValues(std::string key, std::vector<std::string> names) {
  return [key, names](const ErrorValues& values) {
    Explanation explanation{key, {}};
    for (const auto& name : names) explanation.values[name] = Shorten(ValueText(values, name));
    return explanation;
  };
}
// Joins host and port as host:port. A missing side stays empty, so with neither value only the
// colon remains.
Explain Address(std::string key) {
  return [key](const ErrorValues& values) {
    return Explanation{key,
                       {{"address", ValueText(values, "host") + ":" + ValueText(values, "port")}}};
  };
}
// The speech server's faults name its address; the engine's its host and port.
Explain EngineOrServer(std::string engineKey, std::string serverKey) {
  return [engineKey, serverKey](const ErrorValues& values) {
    // An absent or empty server value means the engine's own fault, which is told by host and
    // port.
    if (ValueText(values, "server").empty()) return Address(engineKey)(values);
    return Explanation{serverKey, {{"address", Shorten(ValueText(values, "server"))}}};
  };
}

// Which text the page chooses for each code (frontend/src/errors/describeError.ts).
const std::map<std::string, Explain, std::less<>>& Explanations() {
  // Built once on first use. std::less<> lets find take the string_view code without building a
  // string. A code missing from the table gets no explanation.
  static const std::map<std::string, Explain, std::less<>> table = {
      {"bridge.bad_request", Plain("bad_request")},
      {"bridge.unknown_method", WithValues("unknown_method", {"method"})},
      {"bridge.internal", WithValues("internal_error", {"message"})},
      {"session.none", Plain("no_session")},
      {"project.not_found", WithValues("project_not_found", {"id"})},
      {"project.invalid_id", WithValues("project_invalid_id", {"id"})},
      {"project.linked", Plain("project_linked")},
      {"project.busy",
       [](const ErrorValues& values) {
         // Any activity other than rendering is told as the model being busy.
         return Explanation{ValueText(values, "activity") == "rendering" ? "project_busy_rendering"
                                                                         : "project_busy_ai",
                            {}};
       }},
      {"project.name_too_long", WithValues("project_name_too_long", {"count", "max"})},
      {"project.name_forbidden", WithValues("project_name_forbidden", {"character", "position"})},
      {"project.name_not_text", Plain("project_name_not_text")},
      {"model.no_api_key", Plain("no_api_key")},
      {"model.unauthorized", WithValues("api_key_rejected", {"status"})},
      {"model.rate_limited", Plain("rate_limited")},
      {"model.overloaded", Plain("overloaded")},
      {"model.http_error",
       [](const ErrorValues& values) {
         // An empty message is shown as a dash so that the sentence still reads.
         const std::string message = Shorten(ValueText(values, "message"));
         return Explanation{"model_error",
                            {{"status", ValueText(values, "status")},
                             {"message", message.empty() ? "—" : message}}};
       }},
      {"model.stream_error", WithValues("stream_error", {"message"})},
      {"model.max_tokens", Plain("max_tokens")},
      {"model.refusal", Plain("refusal")},
      {"model.unreachable",
       [](const ErrorValues& values) {
         return Explanation{
             "unreachable",
             {{"message", Shorten(ValueText(values, "url") + " " + ValueText(values, "message"))}}};
       }},
      {"model.connection_refused", WithValues("model_connection_refused", {"url"})},
      {"model.timed_out", WithValues("model_timed_out", {"url", "seconds"})},
      {"model.not_found", WithValues("model_not_found", {"url"})},
      {"model.unknown_model",
       [](const ErrorValues& values) {
         // A message that is present is used even when it is empty; the model's name is shown only
         // when there is no message.
         const std::string message = HasValue(values, "message") ? ValueText(values, "message")
                                                                 : ValueText(values, "model");
         return Explanation{"model_unknown", {{"message", Shorten(message)}}};
       }},
      {"model.no_json_block", Plain("no_json_block")},
      {"model.invalid_answer",
       [](const ErrorValues& values) {
         // Without attempts the answer could not even be read as a stream.
         if (!HasValue(values, "attempts")) return Explanation{"unreadable_answer", {}};
         return Explanation{"invalid_answer", {{"attempts", ValueText(values, "attempts")}}};
       }},
      {"model.address_unsafe", WithValues("model_address_unsafe", {"address"})},
      {"model.address_malformed", WithValues("model_address_malformed", {"address"})},
      {"model.address_missing", Plain("model_address_missing")},
      {"model.name_missing", Plain("model_name_missing")},
      {"model.provider_unknown", WithValues("model_provider_unknown", {"provider"})},
      {"model.key_not_sent", WithValues("model_key_not_sent", {"url", "peer"})},
      {"speech.not_configured", Plain("speech_not_configured")},
      {"speech.unreachable", EngineOrServer("speech_unreachable", "speech_server_unreachable")},
      {"speech.invalid_address", Address("speech_invalid_address")},
      {"speech.not_an_engine", EngineOrServer("speech_not_an_engine", "speech_server_not_an_engine")},
      {"speech.unauthorized",
       [](const ErrorValues& values) {
         return Explanation{"speech_unauthorized",
                            {{"address", Shorten(ValueText(values, "server"))},
                             {"status", ValueText(values, "status")}}};
       }},
      {"speech.unknown_voice",
       [](const ErrorValues& values) {
         const bool server = !ValueText(values, "server").empty();
         return Explanation{server ? "speech_unknown_voice" : "speech_unknown_builtin_voice",
                            {{"label", Shorten(ValueText(values, "label"))},
                             {"voice", Shorten(ValueText(values, "voice"))},
                             {"address", Shorten(ValueText(values, "server"))}}};
       }},
      {"speech.no_voices", Plain("speech_no_voices")},
      {"speech.invalid_audio",
       [](const ErrorValues& values) {
         // Without seconds the audio could not be used at all, so the engine's message is shown
         // instead of a duration.
         if (!HasValue(values, "seconds"))
           return Explanation{"speech_unusable_audio",
                              {{"message", Shorten(ValueText(values, "message"))}}};
         return Explanation{"speech_invalid_audio", {{"seconds", ValueText(values, "seconds")}}};
       }},
      {"speech.failed", WithValues("speech_failed", {"status"})},
      {"speech.settings_unreadable", Plain("speech_settings_unreadable")},
      {"speech.not_saved", Plain("speech_not_saved")},
      {"speech.unknown_style",
       [](const ErrorValues& values) {
         return Explanation{"speech_unknown_style",
                            {{"label", Shorten(ValueText(values, "label"))},
                             {"style", ValueText(values, "styleId")}}};
       }},
      {"settings.out_of_range",
       [](const ErrorValues& values) {
         // A value with no range to name is told as one not allowed.
         if (ValueText(values, "minimum").empty() && ValueText(values, "maximum").empty())
           return Explanation{"not_allowed",
                              {{"field", Shorten(ValueText(values, "field"))},
                               {"value", Shorten(ValueText(values, "value"))}}};
         return Explanation{"out_of_range",
                            {{"field", Shorten(ValueText(values, "field"))},
                             {"minimum", ValueText(values, "minimum")},
                             {"maximum", ValueText(values, "maximum")}}};
       }},
      {"ffmpeg.not_ffmpeg", WithValues("ffmpeg_invalid", {"path"})},
      {"ffmpeg.missing", Plain("ffmpeg_missing")},
      {"ffprobe.missing", Plain("ffprobe_missing")},
      {"program.not_found",
       [](const ErrorValues& values) {
         // A missing ffmpeg shares the ffmpeg_missing text; any other program is named.
         if (ValueText(values, "program") == "ffmpeg") return Explanation{"ffmpeg_missing", {}};
         return Explanation{"program_missing",
                            {{"program", Shorten(ValueText(values, "program"))}}};
       }},
      {"render.output_not_absolute", Plain("output_not_absolute")},
      {"render.output_is_folder", Plain("output_is_folder")},
      {"render.output_folder_missing", WithValues("output_folder_missing", {"folder"})},
      {"render.output_folder_readonly", WithValues("output_folder_readonly", {"folder"})},
      {"render.empty_timeline", Plain("empty_timeline")},
      {"render.cancelled", Plain("render_cancelled")},
      {"render.subtitles_unwritable", WithValues("subtitles_unwritable", {"path"})},
      {"resource.unsupported", WithValues("resource_unsupported", {"path", "extension"})},
      {"export.unknown_format", WithValues("export_unknown_format", {"format"})},
      {"export.empty_timeline", Plain("export_empty_timeline")},
      {"export.write_failed", WithValues("export_write_failed", {"path", "message"})},
      {"resource.missing",
       [](const ErrorValues& values) {
         return Explanation{"missing_resource", {{"message", Shorten(ValueText(values, "path"))}}};
       }},
      {"resource.too_large", WithValues("resource_too_large", {"path", "size", "limit"})},
      {"clip.no_video_stream", WithValues("clip_no_video_stream", {"path"})},
      {"clip.decode_failed", WithValues("clip_decode_failed", {"name", "message"})},
  };
  return table;
}

// The texts of the page's English dictionary under "causes", read from the
// dictionary's source as the page's build takes it: `key: 'text',` (or the
// text on the next line, in single or double quotes).
const std::map<std::string, std::string>& EnglishCauses() {
  // Parsed once, as a static local. The block runs from the causes line, indented two spaces, to
  // the next line holding two spaces, a closing brace and a comma. With no such line it runs to
  // the end of the source.
  static const std::map<std::string, std::string> causes = [] {
    std::map<std::string, std::string> found;
    const EmbeddedFile* file = zelk_page_words_files();
    if (!file || !file->data) return found;
    const std::string source(reinterpret_cast<const char*>(file->data), file->size);
    const size_t start = source.find("\n  causes: {");
    if (start == std::string::npos) return found;
    const size_t end = source.find("\n  },", start);
    const std::string block = source.substr(start, end == std::string::npos ? end : end - start);
    // Only entries indented exactly four spaces match, so deeper nested members are skipped. Group
    // 1 is the key, group 3 a single-quoted text and group 4 a double-quoted one, and \s* lets the
    // text sit on the next line.
    static const std::regex entry(
        R"re(\n    (\w+):\s*('((?:[^'\\]|\\.)*)'|"((?:[^"\\]|\\.)*)"))re");
    for (std::sregex_iterator it(block.begin(), block.end(), entry), last; it != last; ++it) {
      std::string text = (*it)[3].matched ? (*it)[3].str() : (*it)[4].str();
      std::string unescaped;
      // Each backslash is dropped and the character after it kept as written, so an escaped quote
      // becomes a plain quote.
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        unescaped += text[i];
      }
      // emplace keeps the first text when a key appears twice.
      found.emplace((*it)[1].str(), std::move(unescaped));
    }
    return found;
  }();
  return causes;
}

}  // namespace

// The prefix turns the key into the page's full dictionary path. An unknown code answers an empty
// string.
std::string ExplanationKey(std::string_view code, const ErrorValues& values) {
  const auto found = Explanations().find(code);
  if (found == Explanations().end()) return "";
  return "causes." + found->second(values).key;
}

std::string ExplainInEnglish(std::string_view code, const ErrorValues& values) {
  const auto found = Explanations().find(code);
  if (found == Explanations().end()) return "";
  const Explanation explanation = found->second(values);
  const auto text = EnglishCauses().find(explanation.key);
  // A key with no English text answers an empty string, just as an unknown code does.
  if (text == EnglishCauses().end()) return "";
  std::string words = text->second;
  for (const auto& [name, value] : explanation.values) {
    const std::string placeholder = "{{" + name + "}}";
    // Every occurrence of {{name}} is replaced. The search resumes after the inserted value, so a
    // value that itself contains the placeholder is not replaced again. For example, with id abc,
    // {{id}} becomes abc.
    for (size_t at = words.find(placeholder); at != std::string::npos;
         at = words.find(placeholder, at + value.size())) {
      words.replace(at, placeholder.size(), value);
    }
  }
  return words;
}

}  // namespace zelk
