#include "backend/render/speech_captions.h"

#include <gtest/gtest.h>

#include "backend/domain/models/timeline_builder.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/safe_area.h"
#include "tests/support/fixed_pictures.h"

namespace zelk {
namespace {

using test_support::FixedPictures;

using namespace domain::models::build;
namespace models = domain::models;

constexpr models::VideoConfig kVertical{.width = 1080, .height = 1920, .fps = 30};

// A recording of 2.15 s whose engine spoke 今日は、 from 0.1 s and いい天気 from 1.15 s.
models::ResourcesData Recording(List<models::SpokenPhrase> phrases = {{"今日は、", 100, 850},
                                                                      {"いい天気", 1150, 2150}}) {
  models::Resource voice{.id = "voice", .name = "voice.wav", .type = "audio"};
  voice.audio = models::AudioData{
      .filePath = "audio/voice.wav", .meta = {.duration = 2150}, .phrases = phrases};
  return {.resources = {voice}};
}

// The line plays from 2 s.
models::TimelineData Line() {
  return Timeline({Voiced(SpeechEvent("今日は、いい天気", "guide", 2.0, 4.5), "voice")});
}

render::FrameExtras Captions(std::string highlight = "FFD400") {
  return {.captions = models::CaptionSettings{.speech = true, .highlight = std::move(highlight)}};
}

TEST(SpeechCaptionsTest, AVoicedLineIsCaptionedPhraseByPhraseAtTheTimesItsEngineGave) {
  render::FrameCalculator calculator(std::make_shared<FixedPictures>());
  struct Case {
    double t;
    std::optional<models::SpokenMarks> marks;  // none: no caption
  };
  // 今日は、 holds four characters that are not white space, いい天気 four more.
  const Case cases[] = {
      {2.05, std::nullopt},                            // the silence before the voice
      {2.1, models::SpokenMarks{4, 0, 4, "FFD400"}},   // the first phrase begins
      {3.0, models::SpokenMarks{4, 0, 4, "FFD400"}},   // held through the pause
      {3.15, models::SpokenMarks{8, 4, 8, "FFD400"}},  // the second phrase
      {4.149, models::SpokenMarks{8, 4, 8, "FFD400"}},
      {4.15, std::nullopt},  // the recording has ended
  };
  for (const Case& c : cases) {
    auto frame = calculator.CalculateFrameAtTime(c.t, Recording(), Line(), kVertical, Captions());
    ASSERT_TRUE(frame) << frame.error().Text();
    if (!c.marks) {
      EXPECT_TRUE(frame->elements.empty()) << c.t;
      continue;
    }
    ASSERT_EQ(frame->elements.size(), 1u) << c.t;
    const models::DrawElement& caption = frame->elements[0];
    EXPECT_EQ(caption.textContent, "今日は、いい天気") << c.t;
    EXPECT_EQ(caption.marks, c.marks) << c.t;
  }
  // Turning the captions off removes them; they were never events.
  auto off = calculator.CalculateFrameAtTime(3.15, Recording(), Line(), kVertical);
  ASSERT_TRUE(off);
  EXPECT_TRUE(off->elements.empty());
}

TEST(SpeechCaptionsTest, PhrasesFillTwoLinesAPageAndANewPageStartsWithItsFirstPhrase) {
  // Six words of some 110 px at 40 px in a box of 300 px: two words a line.
  models::TextStyle style = Style(40, "FFFFFF", 300.0 / 1080.0);
  List<models::SpokenPhrase> phrases;
  const char* words[] = {"alpha ", "bravo ", "delta ", "hotel ", "tango ", "oscar"};
  for (int i = 0; i < 6; ++i) phrases.push_back({words[i], 100 + 400 * i, 100 + 400 * i + 300});
  auto pages =
      render::SpeechCaptionPages("alpha bravo delta hotel tango oscar", phrases, 2600, style, 1080);
  ASSERT_TRUE(pages) << pages.error().Text();
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_EQ((*pages)[0].text, "alpha bravo\ndelta hotel");
  EXPECT_EQ((*pages)[1].text, "tango oscar");
  EXPECT_EQ((*pages)[0].start, 100);
  EXPECT_EQ((*pages)[0].end, 1700);  // the next page's first phrase
  EXPECT_EQ((*pages)[1].start, 1700);
  EXPECT_EQ((*pages)[1].end, 2600);  // the end of the recording
  ASSERT_EQ((*pages)[1].phrases.size(), 2u);
  EXPECT_EQ((*pages)[1].phrases[1].firstMark, 5);
  EXPECT_EQ((*pages)[1].phrases[1].endMark, 10);
}

TEST(SpeechCaptionsTest, ALineEditedSinceItWasVoicedIsShownWholeOverItsRecording) {
  const models::TextStyle style = render::PlaceCaptions(std::nullopt, kVertical).style;
  auto pages = render::SpeechCaptionPages(
      "明日は雨", {{"今日は、", 100, 850}, {"いい天気", 1150, 2150}}, 2150, style, 1080);
  ASSERT_TRUE(pages);
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ((*pages)[0].text, "明日は雨");
  EXPECT_EQ((*pages)[0].start, 0);
  EXPECT_EQ((*pages)[0].end, 2150);
}

// The pixel at (x, y) of a drawn canvas.
struct Rgb {
  int r, g, b;
};
Rgb At(const render::Canvas& canvas, int x, int y) {
  const auto word = *reinterpret_cast<const uint32_t*>(
      canvas.data() + static_cast<size_t>(y) * canvas.stride() + 4 * x);
  return {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF),
          static_cast<int>(word & 0xFF)};
}

TEST(SpeechCaptionsTest, TheCaptionIsDrawnInsideTheSafeAreaWhatIsSpokenInItsColours) {
  render::FrameCalculator calculator(std::make_shared<FixedPictures>());
  render::FrameMaker maker(std::make_shared<FixedPictures>());
  const auto draw = [&](double t) {
    auto frame = calculator.CalculateFrameAtTime(t, Recording(), Line(), kVertical, Captions());
    EXPECT_TRUE(frame);
    auto canvas = maker.DrawFrame(*frame, 1080, 1920, 1080, 1920);
    EXPECT_TRUE(canvas) << canvas.error().Text();
    return std::move(*canvas);
  };
  const models::FrameBox safe = render::SafeAreaOf(kVertical).safe;
  // Where anything is drawn, and where white and yellow letters are.
  struct Seen {
    int left = 1080, right = -1, top = 1920, bottom = -1;
    int whiteLeft = 1080, whiteRight = -1, yellowLeft = 1080, yellowRight = -1;
  };
  const auto look = [&](const render::Canvas& canvas) {
    Seen seen;
    for (int y = 0; y < 1920; ++y) {
      for (int x = 0; x < 1080; ++x) {
        const Rgb p = At(canvas, x, y);
        if (p.r == 0 && p.g == 0 && p.b == 0) continue;
        seen.left = std::min(seen.left, x), seen.right = std::max(seen.right, x);
        seen.top = std::min(seen.top, y), seen.bottom = std::max(seen.bottom, y);
        if (p.r > 240 && p.g > 240 && p.b > 240) {
          seen.whiteLeft = std::min(seen.whiteLeft, x),
          seen.whiteRight = std::max(seen.whiteRight, x);
        }
        if (p.r > 240 && p.g > 190 && p.g < 230 && p.b < 20) {
          seen.yellowLeft = std::min(seen.yellowLeft, x),
          seen.yellowRight = std::max(seen.yellowRight, x);
        }
      }
    }
    return seen;
  };
  const Seen first = look(draw(2.2));
  ASSERT_GE(first.right, 0) << "nothing was drawn";
  EXPECT_GE(first.left, safe.left * 1080);
  EXPECT_LE(first.right, safe.right * 1080);
  EXPECT_GE(first.top, safe.top * 1920);
  EXPECT_LE(first.bottom, safe.bottom * 1920);
  // The first phrase alone, in the highlight; the second not yet.
  EXPECT_EQ(first.whiteRight, -1);
  EXPECT_GE(first.yellowRight, 0);
  const Seen second = look(draw(3.2));
  // Now the first phrase is white and the second, to its right, yellow.
  EXPECT_GE(second.whiteRight, 0);
  EXPECT_GT(second.yellowLeft, second.whiteRight - 5);
  EXPECT_GT(second.right, first.right);
  EXPECT_LE(second.right, safe.right * 1080);
}

}  // namespace
}  // namespace zelk
