/*
 * Reads a server-sent chat-completions stream into a GenerationResult. Feed passes raw bytes to
 * StreamLines, which calls processLine once for each complete line. processLine appends the delta
 * text, keeps the token usage and the stop reason, and fails on an error member. Finish returns
 * the line-level failure StreamLines recorded, if any, and otherwise the result gathered so far.
 * Once "[DONE]" has been seen, every later line is ignored.
 */
#include "backend/infrastructure/external/chat_completions_stream.h"

#include <nlohmann/json.hpp>

#include "backend/base/json_parse.h"

namespace zelk::infrastructure::external {
namespace {

// "model_not_found: The model `x` does not exist" from an `error` member,
// which servers write as an object or as a plain text.
std::string ErrorText(const nlohmann::json& error) {
  if (error.is_string()) return error.get<std::string>();
  if (!error.is_object()) return "unknown error";
  auto text = [&](const char* key) {
    auto found = error.find(key);
    return found != error.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  std::string code = text("code");
  // Uses "type" when there is no "code": {"type":"invalid_request_error","message":"bad"} gives
  // "invalid_request_error: bad".
  if (code.empty()) code = text("type");
  std::string message = text("message");
  if (code.empty() && message.empty()) return "unknown error";
  if (code.empty()) return message;
  if (message.empty()) return code;
  return code + ": " + message;
}

}  // namespace

// Any other reason, such as "tool_calls", is returned unchanged.
std::string StopReasonFromFinishReason(const std::string& finishReason) {
  if (finishReason == "length") return "max_tokens";
  if (finishReason == "stop") return "end_turn";
  if (finishReason == "content_filter") return "refusal";
  return finishReason;
}

Status ChatCompletionsStreamParser::Feed(std::string_view bytes) {
  // A partial line waits inside lines_ until more bytes complete it.
  return lines_.Feed(bytes, [this](std::string_view line) { return processLine(line); });
}

Status ChatCompletionsStreamParser::processLine(std::string_view raw) {
  if (done_) return Ok();
  std::string_view line = TrimBlanks(raw);
  // Lines without a "data:" prefix, such as "event:" lines and blank keep-alives, carry nothing
  // here.
  if (line.size() < 5 || line.substr(0, 5) != "data:") return Ok();
  std::string_view payload = TrimBlanks(line.substr(5));
  if (payload.empty()) return Ok();
  if (payload == "[DONE]") {
    done_ = true;
    return Ok();
  }
  // A payload that is not valid JSON fails the whole stream.
  auto parsed = ZELK_TRY(ParseJson(payload));
  const nlohmann::json& event = parsed;
  if (!event.is_object()) return Fail(std::string("json: cannot unmarshal ") + event.type_name() + " into a chunk");
  if (auto error = event.find("error"); error != event.end() && !error->is_null()) {
    const std::string message = ErrorText(*error);
    // Any error whose text contains "overloaded" is reported as ModelOverloaded.
    return Fail(message.find("overloaded") != std::string::npos ? codes::ModelOverloaded : codes::ModelStreamError,
                "the model service reported an error during the answer: " + message, {{"message", message}});
  }
  // Servers asked for it send the tokens in a chunk of their own, at the end.
  if (auto usage = event.find("usage"); usage != event.end() && usage->is_object()) {
    const auto count = [&](const char* key) {
      auto found = usage->find(key);
      // A count that is missing or not an integer reads as 0. A later usage chunk replaces an
      // earlier one.
      return found != usage->end() && found->is_number_integer() ? found->get<int64_t>() : 0;
    };
    result_.usage = {count("prompt_tokens"), count("completion_tokens")};
  }
  auto choices = event.find("choices");
  // Chunks without choices, such as the usage-only chunk at the end, stop here.
  if (choices == event.end() || !choices->is_array() || choices->empty()) return Ok();
  const auto& choice = (*choices)[0];
  if (!choice.is_object()) return Ok();
  if (auto delta = choice.find("delta"); delta != choice.end() && delta->is_object()) {
    if (auto content = delta->find("content"); content != delta->end() && content->is_string()) {
      result_.content += content->get<std::string>();
    }
  }
  if (auto finish = choice.find("finish_reason"); finish != choice.end() && finish->is_string()) {
    std::string reason = finish->get<std::string>();
    // An empty reason is ignored; a later non-empty reason replaces the earlier one.
    if (!reason.empty()) result_.terminationReason = StopReasonFromFinishReason(reason);
  }
  return Ok();
}

Result<domain::external::GenerationResult> ChatCompletionsStreamParser::Finish() const {
  if (lines_.failure()) return Fail(*lines_.failure());
  return result_;
}

}  // namespace zelk::infrastructure::external
