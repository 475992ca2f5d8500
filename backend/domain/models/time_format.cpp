/*
 * Validates and converts timeline times written as HH:MM:SS.fraction. One matcher, Match, serves
 * both constructors and the conversions. NewTimeFormat accepts only two-digit hours, while
 * NewStoredTimeFormat also accepts longer hours when the rest is valid. Split reads the long form,
 * so stored times past 99 hours still convert to seconds and milliseconds. FromMilliseconds goes
 * the other way and always writes three fraction digits.
 */
#include "backend/domain/models/time_format.h"

#include <algorithm>
#include <cstdio>

namespace zelk::domain {
namespace {

struct Parts {
  long long hours = 0;
  int minutes = 0;
  int seconds = 0;
  std::string_view fraction;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Matches ^(\d{2}):(\d{2}):(\d{2})\.(\d+)$ with ASCII digits; with
// `longHours`, the hours may have up to nine digits.
bool Match(std::string_view text, Parts& parts, bool longHours = false) {
  size_t hourDigits = 0;
  while (hourDigits < text.size() && IsDigit(text[hourDigits])) ++hourDigits;
  // The hours are the run of leading digits. For example "125:00:00.000" has three, which only the
  // long form accepts.
  if (hourDigits < 2 || hourDigits > (longHours ? 9 : 2)) return false;
  parts.hours = 0;
  for (size_t i = 0; i < hourDigits; ++i) parts.hours = parts.hours * 10 + (text[i] - '0');
  // Keeps the last two hour digits so the rest can be checked at fixed offsets, turning the
  // example into "25:00:00.000". Ten characters is the shortest such text: HH:MM:SS, the dot and
  // one fraction digit.
  text.remove_prefix(hourDigits - 2);
  if (text.size() < 10) return false;
  const auto two = [&](size_t at, int& out) {
    if (!IsDigit(text[at]) || !IsDigit(text[at + 1])) return false;
    out = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
  };
  if (text[2] != ':' || !two(3, parts.minutes) || text[5] != ':' || !two(6, parts.seconds) ||
      text[8] != '.') {
    return false;
  }
  parts.fraction = text.substr(9);
  if (parts.fraction.empty()) return false;
  for (char c : parts.fraction) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

}  // namespace

Result<TimeFormat> TimeFormat::NewTimeFormat(std::string_view text) {
  Parts parts;
  if (!Match(text, parts)) {
    return Fail("invalid time format: " + std::string(text) + " (expected HH:MM:SS.m)");
  }
  if (parts.minutes >= 60) {
    return Fail("invalid minutes: " + std::to_string(parts.minutes) + " (must be 0-59)");
  }
  if (parts.seconds >= 60) {
    return Fail("invalid seconds: " + std::to_string(parts.seconds) + " (must be 0-59)");
  }
  return TimeFormat(std::string(text));
}

Result<TimeFormat> TimeFormat::NewStoredTimeFormat(std::string_view text) {
  Parts parts;
  // Hands the text to NewTimeFormat, for its checks and error text, when the strict match already
  // holds, the long match fails, or the minutes or seconds are out of range. Only a long-hours
  // time that is otherwise valid is accepted here.
  if (Match(text, parts) || !Match(text, parts, true) || parts.minutes >= 60 ||
      parts.seconds >= 60) {
    return NewTimeFormat(text);
  }
  return TimeFormat(std::string(text));
}

namespace {

// Whole seconds and the milliseconds of the first three fraction digits.
bool Split(std::string_view text, long long& whole, int& milliseconds) {
  Parts parts;
  if (!Match(text, parts, true)) return false;
  whole = parts.hours * 3600 + parts.minutes * 60 + parts.seconds;
  milliseconds = 0;
  // Pads or cuts the fraction to three digits, so ".5" gives 500 and ".12345" gives 123.
  for (size_t i = 0; i < 3; ++i) {
    milliseconds = milliseconds * 10 + (i < parts.fraction.size() ? parts.fraction[i] - '0' : 0);
  }
  return true;
}

}  // namespace

TimeFormat TimeFormat::FromMilliseconds(int64_t milliseconds) {
  // After the clamp the hours stay below 100, so they print as two digits; 155500 gives
  // "00:02:35.500".
  milliseconds = std::clamp<int64_t>(milliseconds, 0, kMaxMilliseconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(milliseconds / 3600000),
                static_cast<long long>(milliseconds / 60000 % 60),
                static_cast<long long>(milliseconds / 1000 % 60),
                static_cast<long long>(milliseconds % 1000));
  return TimeFormat(text);
}

double TimeFormat::ToSeconds() const {
  long long whole = 0;
  int milliseconds = 0;
  if (!Split(timeStr_, whole, milliseconds)) return 0;
  return static_cast<double>(whole) + static_cast<double>(milliseconds) / 1000.0;
}

int64_t TimeFormat::ToMilliseconds() const {
  long long whole = 0;
  int milliseconds = 0;
  if (!Split(timeStr_, whole, milliseconds)) return 0;
  return static_cast<int64_t>(whole) * 1000 + milliseconds;
}

}  // namespace zelk::domain
