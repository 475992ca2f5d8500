#include "backend/domain/services/rendering/clip_decoders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/clip_fixtures.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using domain::rendering::ClipDecoders;
using domain::rendering::KeyFrameIndex;
using testing::ClipKind;

// The colour name of a decoded frame's middle pixel (Cairo's ARGB words).
std::string MiddleColour(const domain::models::Picture& picture) {
  const size_t at = static_cast<size_t>(picture.height / 2) * static_cast<size_t>(picture.stride) +
                    static_cast<size_t>(picture.width / 2) * 4;
  const uint32_t word = static_cast<uint32_t>(picture.pixels[at]) | static_cast<uint32_t>(picture.pixels[at + 1]) << 8 |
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
  ClipDecoders decoders(domain::rendering::NewVideoDecoding(), 1, 4);
  struct Case {
    std::string path;
    double seconds;
    const char* colour;
  };
  const Case cases[] = {
      {steady, 0.25, "red"},   {steady, 0.35, "red"},   {steady, 1.55, "green"},  // on through a key frame
      {steady, 2.95, "blue"},  {steady, 0.45, "red"},                             // back again
      {varying, 0.75, "red"},  {varying, 1.98, "green"}, {varying, 2.1, "blue"},
      {steady, 9.0, "blue"},   // past the end: the last frame
      {steady, 1.05, "green"},
  };
  for (const Case& c : cases) {
    auto frame = decoders.FrameAt(c.path, "1", c.seconds, 32, 24, [] { return KeyFrameIndex{}; });
    ASSERT_TRUE(frame) << c.path << " at " << c.seconds << ": " << frame.error().Text();
    EXPECT_EQ((*frame)->width, 32);
    EXPECT_EQ((*frame)->height, 24);
    EXPECT_EQ(MiddleColour(**frame), c.colour) << std::filesystem::path(c.path).filename() << " at " << c.seconds;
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

}  // namespace
}  // namespace zelk
