#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "backend/base/error.h"
#include "backend/base/error_codes.h"

namespace zelk::infrastructure::external {

// Cuts a streamed answer into complete lines as it arrives: a line split
// across reads is joined, a last line without a line feed is never handed
// on, and the first failure of the line handler is kept (the stream stays
// failed). Only the bytes that arrived since the last read are searched for
// a line end, and a line longer than kMaxLine fails the stream: a server that
// never ends a line costs neither unbounded memory nor time. Shared by the
// model clients' stream parsers.
class StreamLines {
 public:
  static constexpr size_t kMaxLine = size_t{1} << 20;

  template <class OnLine>
  Status Feed(std::string_view bytes, OnLine&& onLine) {
    if (error_) return Fail(*error_);
    pending_.append(bytes);
    size_t start = 0;
    for (;;) {
      size_t end = pending_.find('\n', std::max(start, scanned_));
      if (end == std::string::npos) break;
      Status handled = onLine(std::string_view(pending_).substr(start, end - start + 1));
      start = end + 1;
      if (!handled) return fail(handled.error());
    }
    pending_.erase(0, start);
    scanned_ = pending_.size();
    if (pending_.size() > kMaxLine) {
      return fail(Error(codes::ModelInvalidAnswer,
                        "the model's answer has a line of over " + std::to_string(kMaxLine >> 20) +
                            " MiB without a line end: it is not a stream of events",
                        {{"message", "a line of over " + std::to_string(kMaxLine >> 20) + " MiB"}}));
    }
    return Ok();
  }

  const std::optional<Error>& failure() const { return error_; }

 private:
  Status fail(Error error) {
    error_ = std::move(error);
    pending_.clear();
    pending_.shrink_to_fit();
    scanned_ = 0;
    return Fail(*error_);
  }

  std::string pending_;
  size_t scanned_ = 0;  // how much of pending_ is known to hold no line end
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
