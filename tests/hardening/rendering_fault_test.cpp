// Faults around rendering: FFmpeg dying in the middle of an encoding, and
// timelines far larger than anyone writes by hand.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "backend/base/base64.h"
#include "backend/domain/models/json_codec.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/usecase/frame_preview.h"
#include "backend/usecase/video_rendering.h"
#include "tests/rendering/image_fixtures.h"
#include "tests/rendering/rendering_test_support.h"
#include "tests/support/session_fixture.h"

namespace zelk::rendering_test {
namespace {

using namespace std::chrono_literals;

// The largest resident set the process has had, in kB.
long PeakRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(RenderingFaultTest, FFmpegKilledWhileEncodingLeavesNoTemporaryFilesAndTheSessionUntouched) {
  TempFolder folder;
  const std::string session = folder / "session";
  auto provider = std::make_shared<FakeSessionDirProvider>(session);
  const std::string tempRoot = folder / "temp";
  std::filesystem::create_directories(tempRoot);
  WriteFile(provider->resources() + "/images/red.png", SolidPng(64, 32, {255, 0, 0}));
  auto resources = Resources({ImageRecord("red", "images/red.png")});
  auto timeline = Timeline({TextEvent("00:00:00.000", "00:00:01.000", "hello")});
  models::ProjectSettingData settings;
  settings.video = {320, 240, 10};
  WriteFile(session + "/resources.json", *models::EncodeJson(resources));
  WriteFile(session + "/timeline.json", *models::EncodeJson(timeline));
  WriteFile(session + "/project-settings.json", *models::EncodeJson(settings));
  const std::string before = ReadFile(session + "/resources.json") + ReadFile(session + "/timeline.json") +
                             ReadFile(session + "/project-settings.json");

  // An FFmpeg that announces itself and then hangs until it is killed. The
  // shell replaces itself with sleep, so the killed process is the one the
  // runner waits for and no grandchild keeps the output pipes open.
  const std::string pidFile = folder / "ffmpeg.pid";
  const std::string ffmpeg = folder / "ffmpeg.sh";
  WriteFile(ffmpeg, "#!/bin/sh\necho $$ > '" + pidFile + ".tmp'\nmv '" + pidFile + ".tmp' '" + pidFile +
                        "'\necho encoding\nexec sleep 120\n");
  ::chmod(ffmpeg.c_str(), 0755);

  auto appSettings = std::make_shared<FakeAppSettingsRepository>(ffmpeg);
  auto events = std::make_shared<RecordingEventEmitter>();
  auto manager = domain::rendering::NewResourceManager(provider);
  auto rendering = usecase::NewVideoRendering(
      domain::rendering::NewFrameCalculator(manager), manager, domain::rendering::NewFrameMaker(),
      domain::rendering::NewVideoMaker(appSettings), domain::rendering::NewAudioMaker(provider, appSettings),
      provider, events);
  ::setenv("MORVANE_TEMP_DIR", tempRoot.c_str(), 1);

  std::optional<Status> result;
  std::thread renderer([&] { result = rendering->Execute(folder / "out.mp4"); });
  pid_t pid = 0;
  for (int i = 0; i < 600 && pid == 0; ++i) {
    std::this_thread::sleep_for(100ms);
    std::string text = ReadFile(pidFile);
    if (!text.empty()) pid = std::stoi(text);
  }
  ASSERT_GT(pid, 0) << "FFmpeg never started";
  // The frame folder exists while FFmpeg runs...
  EXPECT_FALSE(std::filesystem::is_empty(tempRoot));
  ::kill(pid, SIGKILL);
  renderer.join();
  ::unsetenv("MORVANE_TEMP_DIR");

  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().Text().rfind("failed to generate video: ffmpeg failed: signal: killed", 0), 0u)
      << result->error().Text();
  // ...and is gone once the rendering failed; no half video is left.
  EXPECT_TRUE(std::filesystem::is_empty(tempRoot));
  EXPECT_FALSE(std::filesystem::exists(folder / "out.mp4"));
  EXPECT_EQ(ReadFile(session + "/resources.json") + ReadFile(session + "/timeline.json") +
                ReadFile(session + "/project-settings.json"),
            before);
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
                                            domain::rendering::NewFrameMaker(), fixture.resources,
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
  EXPECT_EQ(png->width, 1280);
  EXPECT_EQ(png->height, 720);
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
    EXPECT_EQ(png->width, 1280);
  } else {
    EXPECT_FALSE(png.error().Text().empty());
  }
  EXPECT_LT(PeakRssKb() - before, kMemoryLimitKb);
}

}  // namespace
}  // namespace zelk::rendering_test
