#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/base/error.h"

namespace zelk::domain {

// A point in time of a timeline written as HH:MM:SS.fraction, for example
// 00:02:35.500. The text is kept exactly as supplied and written back as is.
class TimeFormat {
 public:
  TimeFormat() = default;

  // The latest time the format can write: 99:59:59.999.
  static constexpr int64_t kMaxMilliseconds = ((99 * 60 + 59) * 60 + 59) * int64_t{1000} + 999;

  // Validates the text: the pattern, then minutes below 60, then seconds below 60.
  [[nodiscard]] static Result<TimeFormat> NewTimeFormat(std::string_view text);
  // As NewTimeFormat, and also a time past the format's range whose hours
  // have more digits ("125:00:00.000"), as a stored document may hold one: the
  // document still opens, and the checks report the event (OutOfRange).
  [[nodiscard]] static Result<TimeFormat> NewStoredTimeFormat(std::string_view text);
  // The time of a whole number of milliseconds (negative counts as 0, past
  // the range as kMaxMilliseconds), as HH:MM:SS.mmm.
  [[nodiscard]] static TimeFormat FromMilliseconds(int64_t milliseconds);

  // The value in seconds; only the first three fraction digits count (cut, not
  // rounded). The empty value counts as 0.
  [[nodiscard]] double ToSeconds() const;
  // The value in whole milliseconds (the same three fraction digits), exact
  // where a sum of seconds in binary floating point is not.
  [[nodiscard]] int64_t ToMilliseconds() const;
  [[nodiscard]] const std::string& String() const { return timeStr_; }
  [[nodiscard]] bool Empty() const { return timeStr_.empty(); }
  // True for a stored time past 99:59:59.999.
  [[nodiscard]] bool OutOfRange() const { return ToMilliseconds() > kMaxMilliseconds; }

  friend bool operator==(const TimeFormat&, const TimeFormat&) = default;

 private:
  explicit TimeFormat(std::string text) : timeStr_(std::move(text)) {}
  std::string timeStr_;
};

}  // namespace zelk::domain
