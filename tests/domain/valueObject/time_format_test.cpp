/*
 * Checks TimeFormat, built from HH:MM:SS.m text by NewTimeFormat, which returns either a value or
 * an error with Text(). The tests cover which texts it accepts and the seconds they give, the
 * messages for rejected texts, and how AudioEvent times go to and from JSON.
 */
#include "backend/domain/valueObject/time_format.h"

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
  // String() gives each text back unchanged, while ToSeconds keeps three fractional digits, so
  // "00:00:01.123456" gives 1.123; "99:59:59.999" is 99*3600 + 59*60 + 59.999 = 359999.999.
  const Case cases[] = {
      {"00:00:01.5", 1.5},     {"00:00:01.05", 1.05}, {"00:00:01.123456", 1.123},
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
  // The shape is checked before any range: hours need two digits and the fraction at least one.
  // "00:61:61.0" reports only the minutes because they are checked before the seconds.
  const Case cases[] = {
      {"1:00:00.0", "invalid time format: 1:00:00.0 (expected HH:MM:SS.m)"},
      {"00:00:00", "invalid time format: 00:00:00 (expected HH:MM:SS.m)"},
      {"00:00:00.", "invalid time format: 00:00:00. (expected HH:MM:SS.m)"},
      {" 00:00:00.0", "invalid time format:  00:00:00.0 (expected HH:MM:SS.m)"},
      {"", "invalid time format:  (expected HH:MM:SS.m)"},
      {"00:60:00.0", "invalid minutes: 60 (must be 0-59)"},
      {"00:61:61.0", "invalid minutes: 61 (must be 0-59)"},
      {"00:00:60.0", "invalid seconds: 60 (must be 0-59)"},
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
  // A missing endTime decodes as an empty time worth 0 seconds and encodes back as "", while an
  // explicit null fails with the empty-text message.
  EXPECT_TRUE(event->endTime.Empty());
  EXPECT_EQ(event->endTime.ToSeconds(), 0);
  auto text = models::EncodeJson(*event, JsonLayout::Compact);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"resourceId":"","startTime":"00:00:01.5","endTime":"","volume":0,"loop":false})");

  auto null_time = models::DecodeJson<models::AudioEvent>(R"({"startTime":null})");
  ASSERT_FALSE(null_time);
  EXPECT_EQ(null_time.error().Text(), "invalid time format:  (expected HH:MM:SS.m)");
  EXPECT_FALSE(models::DecodeJson<models::AudioEvent>(R"({"startTime":5})"));
}

}  // namespace
}  // namespace zelk::domain
