// FFmpeg dying in the middle of an encoding.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "backend/domain/models/json_codec.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/usecase/video_rendering.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

using namespace std::chrono_literals;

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
  const std::string before = ReadFile(session + "/resources.json") +
                             ReadFile(session + "/timeline.json") +
                             ReadFile(session + "/project-settings.json");

  // An FFmpeg that writes the start of a video where it was told to, announces
  // itself and then hangs until it is killed, as a real one dies mid-encoding.
  // The shell replaces itself with sleep, so the killed process is the one the
  // runner waits for and no grandchild keeps the output pipes open.
  const std::string pidFile = folder / "ffmpeg.pid";
  const std::string writtenFile = folder / "ffmpeg.wrote";
  const std::string ffmpeg = folder / "ffmpeg.sh";
  WriteFile(ffmpeg,
            std::string("#!/bin/sh\n") + kAnswersAsFFmpeg +
                "for a; do last=$a; done\nout=${last#file:}\nprintf 'half a video' > \"$out\"\n"
                "echo \"$out\" > '" +
                writtenFile +
                "'\n"
                "echo $$ > '" +
                pidFile + ".tmp'\nmv '" + pidFile + ".tmp' '" + pidFile +
                "'\necho encoding\nexec sleep 120\n");
  ::chmod(ffmpeg.c_str(), 0755);

  auto appSettings = std::make_shared<FakeAppSettingsRepository>(ffmpeg);
  auto events = std::make_shared<RecordingEventEmitter>();
  auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
  auto rendering = usecase::NewVideoRendering(
      render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
      render::NewVideoMaker(appSettings), render::NewAudioMaker(provider, appSettings),
      infrastructure::repository::NewSessionDocumentsRepositories(provider), events);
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
  // The frame folder exists while FFmpeg runs, and so does its half video...
  EXPECT_FALSE(std::filesystem::is_empty(tempRoot));
  std::string written = ReadFile(writtenFile);
  while (!written.empty() && written.back() == '\n') written.pop_back();
  ASSERT_FALSE(written.empty());
  EXPECT_TRUE(std::filesystem::exists(written)) << written;
  ::kill(pid, SIGKILL);
  renderer.join();
  ::unsetenv("MORVANE_TEMP_DIR");

  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(*result);
  EXPECT_EQ(
      result->error().Text().rfind("failed to generate video: ffmpeg failed: signal: killed", 0),
      0u)
      << result->error().Text();
  // ...and both are gone once the rendering failed: no half video is left,
  // under the output's name or any other.
  EXPECT_TRUE(std::filesystem::is_empty(tempRoot));
  EXPECT_FALSE(std::filesystem::exists(written)) << written;
  EXPECT_FALSE(std::filesystem::exists(folder / "out.mp4"));
  for (const auto& entry : std::filesystem::directory_iterator(std::string(folder / ""))) {
    EXPECT_EQ(entry.path().filename().string().find("out"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(ReadFile(session + "/resources.json") + ReadFile(session + "/timeline.json") +
                ReadFile(session + "/project-settings.json"),
            before);
}

}  // namespace
}  // namespace zelk::rendering_test
