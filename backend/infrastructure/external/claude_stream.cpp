/*
 * Turns a Messages API event stream into one GenerationResult. Feed hands the bytes to
 * StreamLines, which calls processLine once for each complete line. processLine decodes each
 * "data: " payload into text, a stop reason and token counts, all gathered in result_. A malformed
 * payload or an error event returns a failure that ends the feeding, and Finish reports the
 * failure held by lines_ before it would hand back the gathered result.
 */
#include "backend/infrastructure/external/claude_stream.h"

#include <nlohmann/json.hpp>

#include "backend/base/json_parse.h"

namespace zelk::infrastructure::external {
namespace {

// A member that must be a string when present (null reads as empty).
Result<std::string> OptionalString(const nlohmann::json& object, const char* key, const char* where) {
  auto found = object.find(key);
  // A missing member and a JSON null both give an empty string, so later tests such as type ==
  // "error" simply do not match.
  if (found == object.end() || found->is_null()) return std::string();
  if (!found->is_string()) {
    return Fail(std::string("json: cannot unmarshal ") + found->type_name() + " into field " + where + "." + key +
                " of type string");
  }
  return found->get<std::string>();
}

// "overloaded_error: Overloaded" from an error event's `error` member.
std::string StreamErrorText(const nlohmann::json& event) {
  auto error = event.find("error");
  if (error == event.end() || !error->is_object()) return "unknown error";
  auto member = [&](const char* key) {
    auto found = error->find(key);
    return found != error->end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  std::string kind = member("type");
  std::string message = member("message");
  if (kind.empty() && message.empty()) return "unknown error";
  if (kind.empty()) return message;
  if (message.empty()) return kind;
  return kind + ": " + message;
}

// A token count of a `usage` object (0 when absent or not a whole number).
int64_t TokenCount(const nlohmann::json& usage, const char* key) {
  auto found = usage.find(key);
  // Only JSON integers count: a float such as 12.0 or a string "12" reads as 0.
  return found != usage.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
}

}  // namespace

Status ClaudeStreamParser::Feed(std::string_view bytes) {
  return lines_.Feed(bytes, [this](std::string_view line) { return processLine(line); });
}

Status ClaudeStreamParser::processLine(std::string_view raw) {
  std::string_view line = TrimBlanks(raw);
  // Lines are matched after trimming and need exactly one space after the colon, so "data:{…}"
  // without the space, "event: …" lines and blank keep-alive lines are skipped without error.
  if (line.size() < 6 || line.substr(0, 6) != "data: ") return Ok();
  std::string_view payload = line.substr(6);
  if (payload.empty()) return Ok();
  // A payload that is not JSON fails the whole stream here through ZELK_TRY.
  const nlohmann::json event = ZELK_TRY(ParseJson(payload));
  if (!event.is_object()) {
    if (event.is_null()) return Ok();
    return Fail(std::string("json: cannot unmarshal ") + event.type_name() + " into a stream event");
  }
  auto type = ZELK_TRY(OptionalString(event, "type", "StreamResponse"));
  std::string text;
  std::string stopReason;
  auto delta = event.find("delta");
  if (delta != event.end() && !delta->is_null()) {
    if (!delta->is_object()) {
      return Fail(std::string("json: cannot unmarshal ") + delta->type_name() + " into field StreamResponse.delta");
    }
    text = ZELK_TRY(OptionalString(*delta, "text", "StreamResponse.delta"));
    // The delta's own type is read only so that a non-string value fails like the other members;
    // its value is not used.
    ZELK_TRY(OptionalString(*delta, "type", "StreamResponse.delta"));
    stopReason = ZELK_TRY(OptionalString(*delta, "stop_reason", "StreamResponse.delta"));
  }
  if (type == "error") {
    // The service gave up mid-answer (overloaded, an internal error): the
    // answer is incomplete, so the call fails with the service's own words.
    const std::string message = StreamErrorText(event);
    // The choice is a case-sensitive search of the combined text: type "overloaded_error" gives
    // ModelOverloaded, while "api_error: Internal server error" gives ModelStreamError.
    return Fail(message.find("overloaded") != std::string::npos ? codes::ModelOverloaded : codes::ModelStreamError,
                "the model service reported an error during the answer: " + message, {{"message", message}});
  }
  // The prompt's tokens come with message_start (cached ones count too), the
  // answer's with message_delta, as a running total.
  if (type == "message_start") {
    auto message = event.find("message");
    if (message != event.end() && message->is_object()) {
      auto usage = message->find("usage");
      if (usage != message->end() && usage->is_object()) {
        // Example: input_tokens 12, cache_creation_input_tokens 300 and cache_read_input_tokens 40
        // give an input count of 352.
        result_.usage.input = TokenCount(*usage, "input_tokens") + TokenCount(*usage, "cache_creation_input_tokens") +
                              TokenCount(*usage, "cache_read_input_tokens");
        result_.usage.output = TokenCount(*usage, "output_tokens");
      }
    }
  } else if (type == "message_delta") {
    auto usage = event.find("usage");
    // The count is replaced only when the key is present, so a message_delta without it keeps the
    // figure from message_start.
    if (usage != event.end() && usage->is_object() && usage->contains("output_tokens")) {
      result_.usage.output = TokenCount(*usage, "output_tokens");
    }
  }
  if (type == "content_block_delta") {
    result_.content += text;
  } else if (type == "message_delta" && !stopReason.empty()) {
    // A later non-empty stop_reason overwrites an earlier one; an empty one leaves the kept reason
    // unchanged.
    result_.terminationReason = stopReason;
  }
  return Ok();
}

Result<domain::external::GenerationResult> ClaudeStreamParser::Finish() const {
  // A failure recorded while feeding wins over whatever text was gathered before it.
  if (lines_.failure()) return Fail(*lines_.failure());
  return result_;
}

}  // namespace zelk::infrastructure::external
