// Timelines far larger than anyone writes by hand: the preview renders or
// fails cleanly, within a bounded memory. Slow under the sanitizers, so they
// run in the normal build.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>

#include "backend/base/base64.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/usecase/frame_preview.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"
#include "tests/support/session_fixture.h"

namespace zelk::rendering_test {
namespace {

// The largest resident set the process has had, in kB.
long PeakRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A preview over a stored timeline, read through the real repositories.
class HugeTimelinePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.video = {1280, 720, 30};
    ASSERT_TRUE(fixture.projectSettings->Save(settings));
  }

  Result<DecodedPng> Preview(const std::string& time) {
    auto manager =
        render::NewResourceManager(fixture.provider, infrastructure::media::NewVideoDecoding());
    auto preview = usecase::NewFramePreview(render::NewFrameCalculator(manager), manager,
                                            render::NewFrameMaker(manager), fixture.resources,
                                            fixture.timeline, fixture.projectSettings);
    auto base64 = preview->RenderFrame(time);
    if (!base64) return std::unexpected(base64.error());
    auto png = Base64Decode(*base64);
    if (!png) return std::unexpected(png.error());
    return ReadPng(*png);
  }

  zelk::testing::SessionFixture fixture;
  models::ProjectSettingData settings;
};

// How many pixels are not the black of an empty frame.
int LitPixels(const DecodedPng& png) {
  int lit = 0;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      const Rgba p = png.At(x, y);
      lit += p.r > 0 || p.g > 0 || p.b > 0;
    }
  }
  return lit;
}

std::string At(int milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", milliseconds / 3600000,
                milliseconds / 60000 % 60, milliseconds / 1000 % 60, milliseconds % 1000);
  return text;
}

// A safety limit, far above what these previews need: a preview that holds
// several copies of the timeline per event would cross it.
constexpr long kMemoryLimitKb = 1536 * 1024;

TEST_F(HugeTimelinePreviewTest, FiftyThousandEventsPreviewWithinBoundedMemory) {
  std::vector<models::Event> events;
  events.reserve(50000);
  for (int i = 0; i < 50000; ++i) {
    // One event a tenth of a second long every tenth of a second; at 01:23.4
    // exactly one is showing.
    int start = i * 100;
    events.push_back(TextEvent(At(start), At(start + 100), "event " + std::to_string(i)));
  }
  ASSERT_TRUE(fixture.timeline->Save(Timeline(std::move(events))));
  long before = PeakRssKb();
  auto png = Preview("00:01:23.450");
  ASSERT_TRUE(png) << png.error().Text();
  EXPECT_LT(PeakRssKb() - before, kMemoryLimitKb);
  // The preview keeps the video's shape...
  EXPECT_GT(png->width, 0);
  EXPECT_EQ(png->width * 720, png->height * 1280);
  // ...and shows the one event of that instant, exactly as a timeline holding
  // only that event shows it.
  ASSERT_TRUE(fixture.timeline->Save(Timeline({TextEvent(At(83400), At(83500), "event 834")})));
  auto alone = Preview("00:01:23.450");
  ASSERT_TRUE(alone) << alone.error().Text();
  EXPECT_GT(LitPixels(*alone), 0);
  EXPECT_TRUE(png->rgba == alone->rgba) << "the 50,000-event timeline drew another frame";
}

TEST_F(HugeTimelinePreviewTest, ATenMegabyteTextPreviewsWithinBoundedMemory) {
  std::string text;
  text.reserve(10u << 20);
  while (text.size() < (10u << 20)) text += "zelk 字幕 ";
  ASSERT_TRUE(fixture.timeline->Save(Timeline({TextEvent("00:00:00.000", "00:00:10.000", text)})));
  long before = PeakRssKb();
  auto png = Preview("00:00:01.000");
  EXPECT_LT(PeakRssKb() - before, kMemoryLimitKb);
  // The caption is drawn (what fits of it), in a frame of the video's shape.
  ASSERT_TRUE(png) << png.error().Text();
  EXPECT_EQ(png->width * 720, png->height * 1280);
  EXPECT_GT(LitPixels(*png), 1000);
}

}  // namespace
}  // namespace zelk::rendering_test
