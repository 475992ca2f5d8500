#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backend/base/error.h"
#include "backend/domain/ports/client.h"
#include "backend/infrastructure/external/stream_lines.h"

namespace zelk::infrastructure::external {

// Reads an OpenAI-compatible chat-completions stream as it arrives: complete
// "data: " lines only, `choices[0].delta.content` appended, the last
// `finish_reason` kept (as the Messages API names it: "length" becomes
// "max_tokens", "stop" "end_turn", "content_filter" "refusal"), "[DONE]" ends
// it. A line that is not JSON, or an `error` member, fails the stream.
class ChatCompletionsStreamParser {
 public:
  Status Feed(std::string_view bytes);
  Result<domain::external::GenerationResult> Finish() const;

 private:
  Status processLine(std::string_view line);

  StreamLines lines_;
  domain::external::GenerationResult result_;
  bool done_ = false;
};

// The stop reason of a chat-completions answer in the Messages API's words.
std::string StopReasonFromFinishReason(const std::string& finishReason);

}  // namespace zelk::infrastructure::external
