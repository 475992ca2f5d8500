/*
 * Tests TimeFormat, the HH:MM:SS.fraction text used for event times. Parsing keeps the original
 * text and converts it to seconds cut to milliseconds, and errors are reported in a fixed check
 * order. JSON reads and writes the text unchanged. Times built from milliseconds are clamped to a
 * range the parser accepts, while stored times may run past two hour digits and are flagged as out
 * of range.
 */
#include "backend/domain/models/time_format.h"

#include <gtest/gtest.h>

#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::domain {
namespace {

TEST(TimeFormatTest, ConvertsToSecondsCuttingTheFraction) {
  struct Case {
    const char* text;
    double seconds;
  };
  // Fraction digits past the third are cut, not rounded: 01.123456 gives 1.123 seconds, while
  // String still returns the full text.
  const Case cases[] = {
      {"00:00:01.5", 1.5},          {"00:00:01.05", 1.05},   {"00:00:01.123456", 1.123},
      {"99:59:59.999", 359999.999}, {"00:02:35.500", 155.5}, {"01:00:00.0", 3600},
  };
  for (const auto& c : cases) {
    auto time = TimeFormat::NewTimeFormat(c.text);
    ASSERT_TRUE(time) << c.text;
    EXPECT_DOUBLE_EQ(time->ToSeconds(), c.seconds) << c.text;
    EXPECT_EQ(time->String(), c.text);
  }
}

TEST(TimeFormatTest, RefusesBadTextsInCheckOrder) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The shape check comes first: one-digit hours, a missing fraction, an empty fraction, a leading
  // space and an empty text all fail it. Minutes are checked before seconds, so 00:61:61.0 reports
  // its minutes.
  const Case cases[] = {
      {"1:00:00.0", "invalid time format: 1:00:00.0 (expected HH:MM:SS.m)"},
      {"00:00:00", "invalid time format: 00:00:00 (expected HH:MM:SS.m)"},
      {"00:00:00.", "invalid time format: 00:00:00. (expected HH:MM:SS.m)"},
      {" 00:00:00.0", "invalid time format:  00:00:00.0 (expected HH:MM:SS.m)"},
      {"", "invalid time format:  (expected HH:MM:SS.m)"},
      {"00:60:00.0", "invalid minutes: 60 (must be 0-59)"},
      {"00:61:61.0", "invalid minutes: 61 (must be 0-59)"},
      {"00:00:60.0", "invalid seconds: 60 (must be 0-59)"},
      {"125:00:00.000", "invalid time format: 125:00:00.000 (expected HH:MM:SS.m)"},
  };
  for (const auto& c : cases) {
    auto time = TimeFormat::NewTimeFormat(c.text);
    ASSERT_FALSE(time) << c.text;
    EXPECT_EQ(time.error().Text(), c.message);
  }
}

TEST(TimeFormatTest, JsonKeepsTheTextNullFailsAndMissingIsEmpty) {
  auto event = models::DecodeJson<models::AudioEvent>(R"({"startTime":"00:00:01.5"})");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->startTime.String(), "00:00:01.5");
  // A missing key leaves the time empty. An empty time converts to 0 seconds and is written back
  // as an empty string.
  EXPECT_TRUE(event->endTime.Empty());
  EXPECT_EQ(event->endTime.ToSeconds(), 0);
  auto text = models::EncodeJson(*event, JsonLayout::Compact);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"resourceId":"","startTime":"00:00:01.5","endTime":"","volume":0,"loop":false})");

  auto null_time = models::DecodeJson<models::AudioEvent>(R"({"startTime":null})");
  ASSERT_FALSE(null_time);
  // A null is treated as an empty text and refused by the parser, unlike a key that is missing.
  EXPECT_EQ(null_time.error().Text(), "invalid time format:  (expected HH:MM:SS.m)");
  EXPECT_FALSE(models::DecodeJson<models::AudioEvent>(R"({"startTime":5})"));
}

TEST(TimeFormatTest, AWrittenTimeIsAlwaysOneTheReaderTakes) {
  struct Case {
    int64_t milliseconds;
    const char* text;
  };
  // Negative input clamps to zero and anything above kMaxMilliseconds clamps to 99:59:59.999, so
  // every written text passes NewTimeFormat.
  const Case cases[] = {
      {-5, "00:00:00.000"},
      {1500, "00:00:01.500"},
      {TimeFormat::kMaxMilliseconds, "99:59:59.999"},
      {TimeFormat::kMaxMilliseconds + 1, "99:59:59.999"},
      {int64_t{125} * 3600 * 1000, "99:59:59.999"},  // a lying recording's length
  };
  for (const auto& c : cases) {
    const TimeFormat time = TimeFormat::FromMilliseconds(c.milliseconds);
    EXPECT_EQ(time.String(), c.text) << c.milliseconds;
    EXPECT_TRUE(TimeFormat::NewTimeFormat(time.String())) << c.text;
  }
}

TEST(TimeFormatTest, AStoredTimePastTheRangeStillReadsKeepsItsTextAndSaysItIsOutOfRange) {
  auto event = models::DecodeJson<models::AudioEvent>(
      R"({"startTime":"00:00:01.0","endTime":"125:00:00.000"})");
  // Decoding accepts a 125-hour end time that NewTimeFormat refuses, keeps its milliseconds and
  // flags it OutOfRange.
  ASSERT_TRUE(event) << event.error().Text();
  EXPECT_FALSE(event->startTime.OutOfRange());
  EXPECT_TRUE(event->endTime.OutOfRange());
  EXPECT_EQ(event->endTime.ToMilliseconds(), int64_t{125} * 3600 * 1000);
  auto text = models::EncodeJson(*event, JsonLayout::Compact);
  ASSERT_TRUE(text);
  // The text is written back exactly as stored, not clamped.
  EXPECT_NE(text->find(R"("endTime":"125:00:00.000")"), std::string::npos) << *text;
  // Only the hours may run past two digits; anything else malformed is refused.
  for (const char* bad : {"125:60:00.000", "125:00:00", "1250000000:00:00.0", "x125:00:00.0"}) {
    // Minutes are still range-checked, a fraction is still required, and an oversized hour count
    // or a leading character is refused.
    EXPECT_FALSE(TimeFormat::NewStoredTimeFormat(bad)) << bad;
  }
}

}  // namespace
}  // namespace zelk::domain
