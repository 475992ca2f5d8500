/*
 * Tests the timeline builder helpers. At turns seconds or a time text into a timeline time, and
 * the event helpers assemble a TimelineData that must come back unchanged from an encode and
 * decode through the JSON codec.
 */
#include "backend/domain/models/timeline_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "backend/domain/models/json_codec.h"

namespace zelk::domain::models::build {
namespace {

TEST(TimelineBuilderTest, MomentsGivenInSecondsAreWrittenAsTheTimelineWritesThem) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Seconds are rounded to the nearest millisecond and written with three fraction digits: 2.9996
  // becomes 00:00:03.000, and 3600.0004 becomes 01:00:00.000.
  for (const auto& c : {Case{0, "00:00:00.000"}, Case{1.5, "00:00:01.500"}, Case{61.25, "00:01:01.250"},
                        Case{3600 + 0.0004, "01:00:00.000"}, Case{2.9996, "00:00:03.000"}}) {
    EXPECT_EQ(At(c.seconds).time().String(), c.text) << c.seconds;
  }
  // A time text is kept as written, including a single fraction digit. A text that is not a time
  // throws invalid_argument.
  EXPECT_EQ(At("00:00:04.0").time().String(), "00:00:04.0");
  EXPECT_THROW(At("4 seconds"), std::invalid_argument);
}

TEST(TimelineBuilderTest, ABuiltTimelineReadsBackAsTheSameDocument) {
  auto timeline = Timeline({SizedByFrameWidth(ImageEvent(0.0, 4.0, {ImageEntry("photo"), LoopEntry("ball", 3, 1.0)},
                                                         {{0, 0, std::nullopt}, {0.5, 0.2, std::nullopt}},
                                                         {"top-left", "center"}, 2),
                                              0.5),
                            TextEvent("00:00:00.000", "00:00:02.000", "字幕", Style(32)),
                            AudioEvent("music", 0.0, 4.0, 0.6, true), SpeechEvent("こんにちは", "3", 1.0, 2.0)});
  auto text = EncodeJson(timeline);
  ASSERT_TRUE(text) << text.error().Text();
  auto read = DecodeJson<TimelineData>(*text);
  ASSERT_TRUE(read) << read.error().Text();
  // Equality after decoding shows that every field the builder filled in, non-ASCII text included,
  // survives encoding.
  EXPECT_EQ(*read, timeline);
  const auto& image = *timeline.timeline[0].image;
  EXPECT_EQ(image.size.type, "keepAspectByFrameWidth");
  // SizedByFrameWidth switches the size type and carries the given width of 0.5.
  EXPECT_EQ(image.size.keepAspectByFrameWidth->values.at(0).width, 0.5);
  EXPECT_EQ(image.resources.at(1).imageAnimation->loop->count, 3);
  // The loop entry's count of 3 and its start of 1.0 seconds land in the matching fields.
  EXPECT_EQ(image.resources.at(1).startTime.String(), "00:00:01.000");
  // A speech event built from text alone is given no audio.
  EXPECT_FALSE(timeline.timeline[3].text2speech->audio.has_value());
}

}  // namespace
}  // namespace zelk::domain::models::build
