#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backend/base/error.h"

namespace zelk::infrastructure::external {

// Cuts a streamed answer into complete lines as it arrives: a line split
// across reads is joined, a last line without a line feed is never handed
// on, and the first failure of the line handler is kept (the stream stays
// failed). Shared by the model clients' stream parsers.
class StreamLines {
 public:
  template <class OnLine>
  Status Feed(std::string_view bytes, OnLine&& onLine) {
    if (error_) return Fail(*error_);
    pending_.append(bytes);
    size_t start = 0;
    for (;;) {
      size_t end = pending_.find('\n', start);
      if (end == std::string::npos) break;
      Status handled = onLine(std::string_view(pending_).substr(start, end - start + 1));
      start = end + 1;
      if (!handled) {
        error_ = handled.error();
        pending_.clear();
        return handled;
      }
    }
    pending_.erase(0, start);
    return Ok();
  }

  const std::optional<Error>& failure() const { return error_; }

 private:
  std::string pending_;
  std::optional<Error> error_;
};

// The text without blanks (spaces, tabs, line ends) at either end.
inline std::string_view TrimBlanks(std::string_view text) {
  const char* blanks = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace zelk::infrastructure::external
