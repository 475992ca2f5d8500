// The playback copy of the preview panel: made through the real rendering
// path at the preview's size, kept under a key of what it shows.

#include <gtest/gtest.h>

#include <filesystem>

#include "backend/base/process.h"
#include "backend/domain/models/json_codec.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/usecase/playback_preparation.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FindInPath("ffmpeg").empty())
        << "this test needs ffmpeg (scripts/install-deps.sh installs it)";
    // The picture goes under the provider's resources folder, so the record's relative path
    // "images/red.png" resolves there.
    WriteFile(provider->resources() + "/images/red.png", SolidPng(64, 32, {255, 0, 0}));
    resources = Resources({ImageRecord("red", "images/red.png")});
    settings.video = {1366, 768, 5};  // previewed at 800 × 449, played at 800 × 448
    timeline = Timeline({ImageEvent("00:00:00.000", "00:00:01.000", {ImageEntry("red")}),
                         TextEvent("00:00:00.000", "00:00:01.000", "play")});
    // `PreparePlayback` reads the documents from disk through the repositories, so the members
    // must be saved before each call.
    Save();
  }
  // Rewrites all three session documents; tests edit the members and call this again so the next
  // `Prepare` sees the change.
  void Save() {
    const std::string session = folder / "session";
    WriteFile(session + "/resources.json", *domain::models::EncodeJson(resources));
    WriteFile(session + "/timeline.json", *domain::models::EncodeJson(timeline));
    WriteFile(session + "/project-settings.json", *domain::models::EncodeJson(settings));
  }
  // Both output streams are captured and thrown away, so the rendering's logging stays out of the
  // test's output.
  Result<usecase::PlaybackCopy> Prepare() {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    auto copy = playback->PreparePlayback();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    return copy;
  }
  // Returns ffprobe's CSV lines for the first video stream, or an empty string when the process
  // fails, so the comparison fails without aborting.
  std::string Probe(const std::string& file, const std::string& entries) {
    auto probe = RunProcess(
        "ffprobe",
        {"-v", "error", "-select_streams", "v:0", "-show_entries", entries, "-of", "csv=p=0", file},
        {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
    return probe ? probe->output : "";
  }

  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder / "session");
  std::shared_ptr<RecordingEventEmitter> events = std::make_shared<RecordingEventEmitter>();
  std::shared_ptr<render::IResourceManager> manager =
      render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
  std::shared_ptr<FakeAppSettingsRepository> appSettings =
      std::make_shared<FakeAppSettingsRepository>();
  // The preparation and the rendering each get their own repository set over the same session
  // provider.
  std::shared_ptr<usecase::PlaybackPreparation> playback = usecase::NewPlaybackPreparation(
      infrastructure::repository::NewSessionDocumentsRepositories(provider),
      usecase::NewVideoRendering(
          render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
          render::NewVideoMaker(appSettings), render::NewAudioMaker(provider, appSettings),
          infrastructure::repository::NewSessionDocumentsRepositories(provider), events));
  models::ResourcesData resources;
  models::TimelineData timeline;
  models::ProjectSettingData settings;
};

TEST_F(PlaybackTest, ACopyIsMadeOnceAtThePreviewsSizeAndMadeAgainWhenTheTimelineChanges) {
  auto first = Prepare();
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_TRUE(first->made);
  auto file = playback->PlaybackFile(first->name);
  ASSERT_TRUE(file) << file.error().Text();
  EXPECT_EQ(std::filesystem::path(*file).parent_path(),
            std::filesystem::path(folder / "session/cache"));
  // 448 is the even height one row below the preview's 449, at the project's 5 fps.
  EXPECT_EQ(Probe(*file, "stream=codec_name,width,height,r_frame_rate"), "h264,800,448,5/1\n");
  // Its progress is the playback's, never the rendering panel's.
  for (const auto& progress : events->renderProgress) {
    EXPECT_EQ(progress.purpose, domain::system::ProgressPurpose::Playback);
  }

  // The documents are unchanged, so the existing copy is reused under the same name and nothing is
  // made.
  auto again = Prepare();
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->made);
  EXPECT_EQ(again->name, first->name);

  // Adding an event changes the key, so a new name is made and the old file is deleted.
  timeline.timeline.push_back(TextEvent("00:00:00.500", "00:00:01.000", "changed"));
  Save();
  auto changed = Prepare();
  ASSERT_TRUE(changed);
  EXPECT_TRUE(changed->made);
  EXPECT_NE(changed->name, first->name);
  EXPECT_FALSE(std::filesystem::exists(*file)) << "the stale copy is removed";

  // A picture replaced under the same name makes a new copy too.
  WriteFile(provider->resources() + "/images/red.png", SolidPng(64, 32, {0, 0, 255}));
  // The documents were not saved again, so the key must depend on the picture's bytes as well.
  auto replaced = Prepare();
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(replaced->made);
}

TEST_F(PlaybackTest, OnlyThisSessionsCopiesCanBeReached) {
  auto copy = Prepare();
  ASSERT_TRUE(copy);
  // The file really exists in the cache, so being present there is not enough to be reachable.
  WriteFile(folder / "session/cache/notes.txt", "private");
  // Names are refused whether they climb out of the folder, point at a non-copy file, mimic a copy
  // name that does not exist, are absolute, or are empty.
  for (const std::string& name :
       {std::string("../project-settings.json"), std::string("notes.txt"),
        std::string("playback-0123456789abcdef.mp4"), std::string("playback-../../x.mp4"),
        std::string("/etc/passwd"), std::string("")}) {
    EXPECT_FALSE(playback->PlaybackFile(name)) << name;
  }
  EXPECT_TRUE(playback->PlaybackFile(copy->name));
}

}  // namespace
}  // namespace zelk::rendering_test
