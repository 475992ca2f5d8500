#include "backend/infrastructure/external/claude_stream.h"

#include <nlohmann/json.hpp>

#include "backend/domain/models/json_codec.h"

namespace zelk::infrastructure::external {
namespace {

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// A member that must be a string when present (null reads as empty).
Result<std::string> OptionalString(const nlohmann::json& object, const char* key, const char* where) {
  auto found = object.find(key);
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

}  // namespace

Status ClaudeStreamParser::Feed(std::string_view bytes) {
  if (error_) return Fail(*error_);
  pending_.append(bytes);
  size_t start = 0;
  for (;;) {
    size_t end = pending_.find('\n', start);
    if (end == std::string::npos) break;
    auto processed = processLine(std::string_view(pending_).substr(start, end - start + 1));
    start = end + 1;
    if (!processed) {
      error_ = processed.error();
      pending_.clear();
      return processed;
    }
  }
  pending_.erase(0, start);
  return Ok();
}

Status ClaudeStreamParser::processLine(std::string_view raw) {
  std::string_view line = Trim(raw);
  if (line.size() < 6 || line.substr(0, 6) != "data: ") return Ok();
  std::string_view payload = line.substr(6);
  if (payload.empty()) return Ok();
  nlohmann::json event;
  try {
    event = nlohmann::json::parse(payload.begin(), payload.end());
  } catch (const nlohmann::json::exception& error) {
    return Fail(domain::models::JsonParseErrorText(error.what()));
  }
  if (!event.is_object()) {
    if (event.is_null()) return Ok();
    return Fail(std::string("json: cannot unmarshal ") + event.type_name() + " into a stream event");
  }
  auto type = OptionalString(event, "type", "StreamResponse");
  if (!type) return Fail(type.error());
  std::string text;
  std::string stopReason;
  auto delta = event.find("delta");
  if (delta != event.end() && !delta->is_null()) {
    if (!delta->is_object()) {
      return Fail(std::string("json: cannot unmarshal ") + delta->type_name() + " into field StreamResponse.delta");
    }
    auto deltaText = OptionalString(*delta, "text", "StreamResponse.delta");
    if (!deltaText) return Fail(deltaText.error());
    auto deltaType = OptionalString(*delta, "type", "StreamResponse.delta");
    if (!deltaType) return Fail(deltaType.error());
    auto reason = OptionalString(*delta, "stop_reason", "StreamResponse.delta");
    if (!reason) return Fail(reason.error());
    text = std::move(*deltaText);
    stopReason = std::move(*reason);
  }
  if (*type == "error") {
    // The service gave up mid-answer (overloaded, an internal error): the
    // answer is incomplete, so the call fails with the service's own words.
    error_ = Error("the model service reported an error during the answer: " + StreamErrorText(event));
    return Fail(*error_);
  }
  if (*type == "content_block_delta") {
    result_.Content += text;
  } else if (*type == "message_delta" && !stopReason.empty()) {
    result_.TerminationReason = stopReason;
  }
  return Ok();
}

Result<domain::external::GenerationResult> ClaudeStreamParser::Finish() const {
  if (error_) return Fail(*error_);
  return result_;
}

}  // namespace zelk::infrastructure::external
