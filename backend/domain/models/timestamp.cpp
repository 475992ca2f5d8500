/*
 * Stamps, writes and reads points in time as RFC 3339 text. Each stamp keeps seconds since the
 * Unix epoch in UTC, nanoseconds, and the zone offset it was written in. Now reads the system
 * clock and the local offset. Format adds the offset back and turns the local day count into a
 * civil date with CivilFromDays. Parse reads the text, converts its date with DaysFromCivil and
 * subtracts the offset.
 */
#include "backend/domain/models/timestamp.h"

#include <time.h>

#include <chrono>
#include <cstdio>

namespace zelk::domain::models {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Counts years from March, so February and its leap day close the year. The era is the 400-year
  // block of 146097 days, floored for negative years.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 719468 shifts the count from the start of the March-based calendar to the epoch, so the
  // epoch's own date gives 0.
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  // Works as the inverse of DaysFromCivil. It adds the same shift back and floors to an era, then
  // finds the year within the era and the day within the March-based year before mapping back to
  // January-based months.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  year = static_cast<int64_t>(year_of_era) + era * 400;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year += month <= 2;
}

bool ReadDigits(std::string_view text, size_t& at, size_t count, int64_t& out) {
  // Reads exactly `count` ASCII digits. `at` advances only when all of them are digits, and
  // running past the end fails.
  if (at + count > text.size()) return false;
  out = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  at += count;
  return true;
}

}  // namespace

Timestamp Timestamp::Now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  Timestamp stamp;
  stamp.unixSeconds = nanos / 1'000'000'000;
  stamp.nanoseconds = static_cast<int32_t>(nanos % 1'000'000'000);
  time_t seconds = static_cast<time_t>(stamp.unixSeconds);
  struct tm local {};
  localtime_r(&seconds, &local);
  // tm_gmtoff gives the local zone's offset east of UTC at that moment, so the stamp records the
  // zone it was taken in.
  stamp.offsetSeconds = static_cast<int32_t>(local.tm_gmtoff);
  return stamp;
}

std::string Timestamp::Format() const {
  int64_t local = unixSeconds + offsetSeconds;
  // Floors the day for times before the epoch, so the second of the day stays within 0 to 86399. A
  // local time of -1 gives day -1 and second 86399.
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t second_of_day = local - days * 86400;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(year), month,
                day, static_cast<long long>(second_of_day / 3600), static_cast<long long>(second_of_day / 60 % 60),
                static_cast<long long>(second_of_day % 60));
  std::string out(buffer);
  if (nanoseconds != 0) {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09d", nanoseconds);
    std::string digits(fraction);
    while (digits.back() == '0') digits.pop_back();
    out += digits;
  }
  if (offsetSeconds == 0) {
    out += "Z";
  } else {
    int32_t offset = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    // Writes only the hours and minutes of the offset, so -19800 seconds is written as "-05:30".
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', offset / 3600,
                  offset / 60 % 60);
    out += buffer;
  }
  return out;
}

Result<Timestamp> Timestamp::Parse(std::string_view text) {
  const auto bad = [&] {
    return Fail("parsing time \"" + std::string(text) + "\" as RFC 3339: cannot parse");
  };
  size_t at = 0;
  int64_t year, month, day, hour, minute, second;
  if (!ReadDigits(text, at, 4, year) || at >= text.size() || text[at++] != '-' ||
      !ReadDigits(text, at, 2, month) || at >= text.size() || text[at++] != '-' ||
      !ReadDigits(text, at, 2, day) || at >= text.size() || (text[at] != 'T' && text[at] != 't')) {
    return bad();
  }
  ++at;
  if (!ReadDigits(text, at, 2, hour) || at >= text.size() || text[at++] != ':' ||
      !ReadDigits(text, at, 2, minute) || at >= text.size() || text[at++] != ':' ||
      !ReadDigits(text, at, 2, second)) {
    return bad();
  }
  // The ranges are checked only after the whole date and time are read, so malformed text and
  // out-of-range values give the same error.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
    return bad();
  }
  int64_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits past the ninth are read but ignored, and fewer than nine are padded, so ".5" gives
      // 500000000 nanoseconds.
      if (digits < 9) nanos = nanos * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return bad();
    for (size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  int64_t offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at++] == '-' ? -1 : 1;
    int64_t offset_hours, offset_minutes;
    if (!ReadDigits(text, at, 2, offset_hours) || at >= text.size() || text[at++] != ':' ||
        !ReadDigits(text, at, 2, offset_minutes) || offset_hours > 23 || offset_minutes > 59) {
      return bad();
    }
    offset = sign * (offset_hours * 3600 + offset_minutes * 60);
  } else {
    // A zone is required, as Z, z or ±HH:MM; text without one fails.
    return bad();
  }
  if (at != text.size()) return bad();
  Timestamp stamp;
  stamp.unixSeconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                      hour * 3600 + minute * 60 + second - offset;
  stamp.nanoseconds = static_cast<int32_t>(nanos);
  stamp.offsetSeconds = static_cast<int32_t>(offset);
  return stamp;
}

}  // namespace zelk::domain::models
