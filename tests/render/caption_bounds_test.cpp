/*
 * Checks that CaptionsOutsideFrame reports each text event whose laid-out lines leave a 1280 × 720
 * frame, giving the event's place in the timeline and the first time it is found outside. A table
 * of single-caption timelines covers four cases: a caption that fits, one too tall for the frame,
 * one moved out by a position value, and one whose box anchor starts it near the edge. A second
 * test puts an audio event first, to show that the index counts every event while only text events
 * are measured.
 */
#include "backend/render/caption_bounds.h"

#include <gtest/gtest.h>

#include "backend/domain/models/timeline_builder.h"
#include "tests/support/fixed_pictures.h"

namespace zelk {
namespace {

using namespace domain::models::build;
using render::CaptionOverflow;

// 420 Japanese characters: at 40 pixels some 17 lines, taller than a 720-pixel frame.
std::string LongCaption() {
  // The sentence is repeated until at least 420 code points, and resize then cuts it to exactly
  // 420, so the length does not depend on how long the sentence is.
  std::u32string text;
  while (text.size() < 420) text += U"長い字幕は一度に読めず画面からもはみ出します。";
  text.resize(420);
  std::string utf8;
  for (char32_t c : text) {
    // Every character here lies in the three-byte range of UTF-8.
    utf8 += static_cast<char>(0xE0 | (c >> 12));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
  return utf8;
}

struct Case {
  const char* name;
  domain::models::Event caption;
  std::vector<CaptionOverflow> expected;
};

TEST(CaptionBoundsTest, CaptionsWhoseLinesLeaveTheFrameAreFoundWhereTheyFirstDo) {
  const auto bottom = Style(40, "FFFFFF", 0.8, 1.2, "center", {0.5, 1.0});
  // Each expected entry is an event index and a time in seconds. The slide case expects 6.0 −
  // 0.001 = 5.999 s, one millisecond before its 6 s end, as the time the caption is found outside.
  const Case cases[] = {
      {"a short caption in the middle fits", TextEvent(0.0, 4.0, "Hello"), {}},
      {"420 characters anchored at the bottom run off the top",
       TextEvent(0.0, 4.0, LongCaption(), bottom, {{0.5, 0.95, std::nullopt}}),
       {{0, 0.0}}},
      {"a caption that slides off to the right leaves at its last position",
       TextEvent(2.0, 6.0, "Goodbye", Style(),
                 {{0.5, 0.5, std::nullopt}, {1.3, 0.5, std::nullopt}}),
       {{0, 6.0 - 0.001}}},
      {"a line whose box starts near the right edge overflows it",
       TextEvent(0.0, 2.0, "Right", Style(40, "FFFFFF", 0.8, 1.0, "center", {0.0, 0.5}),
                 {{0.9, 0.5, std::nullopt}}),
       {{0, 0.0}}},
  };
  for (const auto& c : cases) {
    // Captions need no pictures: the source holds none.
    render::FrameCalculator calculator(std::make_shared<test_support::FixedPictures>());
    // The resources argument is empty because text events refer to no record.
    auto found = render::CaptionsOutsideFrame(calculator, {}, Timeline({c.caption}),
                                              {.width = 1280, .height = 720, .fps = 30});
    ASSERT_TRUE(found) << c.name << ": " << found.error().Text();
    ASSERT_EQ(found->size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ((*found)[i].index, c.expected[i].index) << c.name;
      EXPECT_NEAR((*found)[i].at, c.expected[i].at, 1e-6) << c.name;
    }
  }
}

TEST(CaptionBoundsTest, OnlyTextEventsAreLookedAtAndEachIsNamedByItsPlace) {
  render::FrameCalculator calculator(std::make_shared<test_support::FixedPictures>());
  const auto bottom = Style(40, "FFFFFF", 0.8, 1.2, "center", {0.5, 1.0});
  auto found = render::CaptionsOutsideFrame(
      calculator, {},
      Timeline({AudioEvent("music", 0.0, 9.0), TextEvent(0.0, 3.0, "fits"),
                TextEvent(3.0, 6.0, LongCaption(), bottom, {{0.5, 0.95, std::nullopt}})}),
      {.width = 1280, .height = 720, .fps = 30});
  ASSERT_TRUE(found) << found.error().Text();
  ASSERT_EQ(found->size(), 1u);
  // Index 2 counts the audio event at 0 and the fitting caption at 1, and 3.0 is the long
  // caption's start.
  EXPECT_EQ((*found)[0].index, 2u);
  EXPECT_DOUBLE_EQ((*found)[0].at, 3.0);
}

}  // namespace
}  // namespace zelk
