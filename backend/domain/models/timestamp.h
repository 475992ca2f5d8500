#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/base/error.h"

namespace zelk::domain::models {

// A point in time with the UTC offset it was written with, stored as RFC 3339
// ("2024-05-01T10:20:30.5+09:00"; "Z" for UTC; up to nine fraction digits with
// trailing zeros dropped, none when zero).
struct Timestamp {
  int64_t unixSeconds = 0;
  int32_t nanoseconds = 0;    // 0 … 999,999,999
  int32_t offsetSeconds = 0;  // east of UTC

  [[nodiscard]] static Timestamp Now();  // local time with the local offset
  [[nodiscard]] static Result<Timestamp> Parse(std::string_view text);
  [[nodiscard]] std::string Format() const;

  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

}  // namespace zelk::domain::models
