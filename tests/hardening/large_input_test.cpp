// Timelines far larger than anyone writes by hand: the preview renders or
// fails cleanly, within a bounded memory. Slow under the sanitizers, so they
// run in the normal build.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>

#include "backend/base/base64.h"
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
    auto manager = domain::rendering::NewResourceManager(fixture.provider);
    auto preview = usecase::NewFramePreview(domain::rendering::NewFrameCalculator(manager), manager,
                                            domain::rendering::NewFrameMaker(manager), fixture.resources,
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
    auto at = [](int milliseconds) {
      char text[32];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", milliseconds / 3600000, milliseconds / 60000 % 60,
                    milliseconds / 1000 % 60, milliseconds % 1000);
      return std::string(text);
    };
    events.push_back(TextEvent(at(start), at(start + 100), "event " + std::to_string(i)));
  }
  ASSERT_TRUE(fixture.timeline->Save(Timeline(std::move(events))));
  long before = PeakRssKb();
  auto png = Preview("00:01:23.450");
  ASSERT_TRUE(png) << png.error().Text();
  // The preview keeps the video's shape.
  EXPECT_GT(png->width, 0);
  EXPECT_EQ(png->width * 720, png->height * 1280);
  EXPECT_LT(PeakRssKb() - before, kMemoryLimitKb);
}

TEST_F(HugeTimelinePreviewTest, ATenMegabyteTextPreviewsOrFailsCleanly) {
  std::string text;
  text.reserve(10u << 20);
  while (text.size() < (10u << 20)) text += "zelk 字幕 ";
  ASSERT_TRUE(fixture.timeline->Save(Timeline({TextEvent("00:00:00.000", "00:00:10.000", text)})));
  long before = PeakRssKb();
  auto png = Preview("00:00:01.000");
  if (png) {
    EXPECT_EQ(png->width * 720, png->height * 1280);
  } else {
    EXPECT_FALSE(png.error().Text().empty());
  }
  EXPECT_LT(PeakRssKb() - before, kMemoryLimitKb);
}

}  // namespace
}  // namespace zelk::rendering_test
