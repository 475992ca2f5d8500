#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backend/base/error.h"
#include "backend/domain/ports/client.h"
#include "backend/infrastructure/external/stream_lines.h"

namespace zelk::infrastructure::external {

// Reads a Messages API event stream as it arrives: complete lines only (a
// line split across reads is joined; a last line without a line feed is never
// processed), "data: " lines only, text of content_block_delta events
// appended, the last non-empty stop_reason of message_delta events kept.
// A data line that is not JSON, or an `error` event (the service gave up
// mid-answer), fails the whole stream.
class ClaudeStreamParser {
 public:
  // Feeds received bytes. Once it has failed, it stays failed.
  Status Feed(std::string_view bytes);
  // The answer at the end of the stream.
  Result<domain::external::GenerationResult> Finish() const;

 private:
  Status processLine(std::string_view line);

  StreamLines lines_;
  domain::external::GenerationResult result_;
};

}  // namespace zelk::infrastructure::external
