#include "backend/render/clip_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/infrastructure/media/libav_video_decoding.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using domain::media::KeyFrameIndex;
using render::ClipDecoders;
using testing::ClipKind;

// The colour name of a decoded frame's middle pixel (Cairo's ARGB words).
std::string MiddleColour(const domain::models::Picture& picture) {
  const size_t at = static_cast<size_t>(picture.height / 2) * static_cast<size_t>(picture.stride) +
                    static_cast<size_t>(picture.width / 2) * 4;
  const uint32_t word = static_cast<uint32_t>(picture.pixels[at]) |
                        static_cast<uint32_t>(picture.pixels[at + 1]) << 8 |
                        static_cast<uint32_t>(picture.pixels[at + 2]) << 16;
  const int r = static_cast<int>((word >> 16) & 0xff), g = static_cast<int>((word >> 8) & 0xff),
            b = static_cast<int>(word & 0xff);
  if (r > 190 && g < 70 && b < 70) return "red";
  if (r < 70 && g > 190 && b < 70) return "green";
  if (r < 70 && g < 70 && b > 190) return "blue";
  return "other";
}

TEST(ClipDecodersTest, FramesComeInAnyOrderWhileOnlyTheClipsInUseStayOpen) {
  testing::TempFolder folder;
  const std::string steady = folder / "steady.mp4";
  const std::string varying = folder / "varying.mp4";
  ASSERT_TRUE(testing::MakeClip(steady, ClipKind::Colours));
  ASSERT_TRUE(testing::MakeClip(varying, ClipKind::Variable));
  // Room for one open clip: asking for the other closes the first.
  ClipDecoders decoders(infrastructure::media::NewVideoDecoding(), 1, 4);
  struct Case {
    std::string path;
    double seconds;
    const char* colour;
  };
  const Case cases[] = {
      {steady, 0.25, "red"},   {steady, 0.35, "red"},
      {steady, 1.55, "green"},                         // on through a key frame
      {steady, 2.95, "blue"},  {steady, 0.45, "red"},  // back again
      {varying, 0.75, "red"},  {varying, 1.98, "green"},
      {varying, 2.1, "blue"},  {steady, 9.0, "blue"},  // past the end: the last frame
      {steady, 1.05, "green"},
  };
  for (const Case& c : cases) {
    auto frame = decoders.FrameAt(c.path, "1", c.seconds, 32, 24, [] { return KeyFrameIndex{}; });
    ASSERT_TRUE(frame) << c.path << " at " << c.seconds << ": " << frame.error().Text();
    EXPECT_EQ((*frame)->width, 32);
    EXPECT_EQ((*frame)->height, 24);
    EXPECT_EQ(MiddleColour(**frame), c.colour)
        << std::filesystem::path(c.path).filename() << " at " << c.seconds;
    EXPECT_EQ(decoders.OpenCount(), 1u);
  }
  // A file that is no clip fails (the frame names the clip), and the clip
  // open before stays usable.
  const std::string text = folder / "notes.mp4";
  testing::WriteFile(text, "plain text");
  EXPECT_FALSE(decoders.FrameAt(text, "1", 0, 32, 24, [] { return KeyFrameIndex{}; }));
  auto after = decoders.FrameAt(steady, "1", 1.2, 32, 24, [] { return KeyFrameIndex{}; });
  ASSERT_TRUE(after) << after.error().Text();
  EXPECT_EQ(MiddleColour(**after), "green");
  EXPECT_LE(decoders.OpenCount(), 1u);
}

// The preview's copy of a clip, read from its timestamp 0, shows at every
// instant the frame the clip itself shows there: upright, on either side of
// every change of colour, at every frame rate.
TEST(ClipDecodersTest, APreviewCopyShowsTheFrameOfTheClipAtEveryInstant) {
  testing::TempFolder folder;
  auto decoding = infrastructure::media::NewVideoDecoding();
  ClipDecoders decoders(decoding, 2, 3);
  struct Case {
    ClipKind kind;
    int width, height;  // upright
  };
  for (const Case& c : {Case{ClipKind::Colours, 32, 24}, Case{ClipKind::Variable, 32, 24},
                        Case{ClipKind::Rotated, 24, 32}}) {
    const std::string clip = folder / "clip.mp4";
    const std::string copy = folder / "clip.preview.nut";
    ASSERT_TRUE(testing::MakeClip(clip, c.kind));
    ASSERT_TRUE(decoding->WritePreviewCopy(clip, copy, c.width, c.height));
    const std::string version = std::to_string(static_cast<int>(c.kind));
    // Every 10 ms, forward, then a few jumps back.
    std::vector<double> times;
    for (int ms = 0; ms <= 3100; ms += 10) times.push_back(ms / 1000.0);
    for (double back : {2.5, 0.95, 1.0, 0.0, 2.0, 1.99}) times.push_back(back);
    for (double seconds : times) {
      auto shown = decoders.FrameAt(clip, version, seconds, c.width, c.height, {});
      auto copied = decoders.FrameAt(copy, version, seconds, c.width, c.height, {},
                                     domain::media::ClipTimeZero::AtTimestampZero);
      ASSERT_TRUE(shown && copied) << seconds;
      ASSERT_EQ((*copied)->width, c.width);
      ASSERT_EQ(MiddleColour(**copied), MiddleColour(**shown))
          << static_cast<int>(c.kind) << " at " << seconds;
      ASSERT_NE(MiddleColour(**copied), "other") << seconds;
    }
    if (c.kind == ClipKind::Rotated) {
      // Upright: the white half on top.
      auto copied = decoders.FrameAt(copy, version, 0.5, c.width, c.height, {},
                                     domain::media::ClipTimeZero::AtTimestampZero);
      ASSERT_TRUE(copied);
      const uint8_t* top = (*copied)->pixels.data() + (*copied)->stride * 2 + 4 * (c.width / 2);
      EXPECT_GT(std::min({top[0], top[1], top[2]}), 200);
    }
  }
}

}  // namespace
}  // namespace zelk
