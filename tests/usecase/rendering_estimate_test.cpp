// The size a video will have, foretold before its first rendering from a
// short sample of its own frames, against the size its rendering has.

#include "backend/usecase/rendering_estimate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "backend/base/process.h"
#include "backend/domain/models/json_codec.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/render/frame_pipeline.h"
#include "backend/usecase/video_rendering.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

class SizeSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FindInPath("ffmpeg").empty())
        << "these tests need ffmpeg (scripts/install-deps.sh installs it)";
    std::filesystem::create_directories(folder / "temp");
    settings.video = {640, 360, 10};
  }

  // Four seconds of pictures, one a second, with a caption over them.
  void UsePictures(bool noisy) {
    std::vector<models::Resource> records;
    std::vector<models::Event> events;
    for (int i = 0; i < 4; ++i) {
      const std::string id = "picture" + std::to_string(i);
      const auto shade = static_cast<uint8_t>(40 + 50 * i);
      WriteFile(provider->resources() + "/images/" + id + ".png",
                noisy ? NoisePng(320, 180, static_cast<uint32_t>(i + 1))
                      : SolidPng(320, 180, {shade, 80, 160}));
      records.push_back(ImageRecord(id, "images/" + id + ".png"));
      const std::string from = "00:00:0" + std::to_string(i) + ".000";
      const std::string to = "00:00:0" + std::to_string(i + 1) + ".000";
      events.push_back(
          SizedByFrameWidth(ImageEvent(from.c_str(), to.c_str(), {ImageEntry(id)}), 1));
    }
    events.push_back(TextEvent("00:00:00.500", "00:00:03.500", "A day at the beach"));
    resources = Resources(std::move(records));
    timeline = Timeline(std::move(events));
  }

  void Save() {
    const std::string session = folder / "session";
    WriteFile(session + "/resources.json", *domain::models::EncodeJson(resources));
    WriteFile(session + "/timeline.json", *domain::models::EncodeJson(timeline));
    WriteFile(session + "/project-settings.json", *domain::models::EncodeJson(settings));
  }

  // The sample's foretold bytes of the video at the project's quality.
  double Foretold() {
    Save();
    auto sample = estimate->Sample();
    EXPECT_TRUE(sample) << sample.error().Text();
    return sample ? sample->pictureBytes + sample->otherBytes : 0;
  }

  // The bytes of the video the rendering makes.
  double Rendered() {
    Save();
    const std::string output = folder / "video.mp4";
    auto rendering = usecase::NewVideoRendering(
        render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
        render::NewVideoMaker(appSettings), render::NewAudioMaker(provider, appSettings), documents,
        std::make_shared<RecordingEventEmitter>());
    Status rendered = rendering->Execute(output);
    EXPECT_TRUE(rendered) << rendered.error().Text();
    return rendered ? static_cast<double>(std::filesystem::file_size(output)) : 0;
  }

  // The encodings begun so far (each logs a line through the wrapper).
  size_t Encodings() { return ReadLines(folder / "runs.txt").size(); }

  // An FFmpeg that logs each encoding of raw frames and, while `gate` does
  // not exist, holds it before it reads a frame; other runs pass through.
  std::string LoggingFFmpeg(const std::string& gate) {
    const std::string path = folder / "ffmpeg.sh";
    WriteFile(path, "#!/bin/sh\ncase \" $* \" in *\" rawvideo \"*)\n  echo run >> '" +
                        (folder / "runs.txt") + "'\n  while [ ! -e '" + gate +
                        "' ]; do sleep 0.02; done;;\nesac\nexec ffmpeg \"$@\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder / "session");
  std::shared_ptr<render::IResourceManager> manager =
      render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
  std::shared_ptr<FakeAppSettingsRepository> appSettings =
      std::make_shared<FakeAppSettingsRepository>();
  domain::repository::SessionDocumentsRepositories documents =
      infrastructure::repository::NewSessionDocumentsRepositories(provider);
  std::shared_ptr<usecase::RenderingEstimate> estimate = usecase::NewRenderingEstimate(
      render::NewFrameCalculator(manager), render::NewFrameMaker(manager),
      render::NewVideoMaker(appSettings), documents);
  models::ResourcesData resources;
  models::TimelineData timeline;
  models::ProjectSettingData settings;
};

// Pictures an encoder cannot compress make a video many times larger than
// plain ones of the same length; the sample sees it, and its figure is within
// half again of what the rendering then makes, in both directions.
TEST_F(SizeSampleTest, ABusyVideoIsForetoldMuchLargerThanAPlainOneAndNearItsRealSize) {
  struct Case {
    bool noisy;
    const char* quality;
  };
  double plainAtStandard = 0;
  double noisyAtStandard = 0;
  for (const Case& row : {Case{false, ""}, Case{true, ""}, Case{true, "high"}}) {
    SCOPED_TRACE(std::string(row.noisy ? "noisy" : "plain") + " " + row.quality);
    UsePictures(row.noisy);
    settings.render = std::string(row.quality).empty()
                          ? std::nullopt
                          : std::optional(models::RenderSettings{.quality = row.quality});
    const double foretold = Foretold();
    const double made = Rendered();
    EXPECT_GT(foretold, made / 1.5) << "made " << made;
    EXPECT_LT(foretold, made * 1.5) << "made " << made;
    if (std::string(row.quality).empty())
      (row.noisy ? noisyAtStandard : plainAtStandard) = foretold;
  }
  EXPECT_GT(noisyAtStandard, 10 * plainAtStandard);
}

// The estimate the rendering panel shows is the sample's, said to be one,
// until the project has a measured rendering.
TEST_F(SizeSampleTest, ThePanelsFiguresComeFromTheSampleUntilARenderingIsMeasured) {
  UsePictures(true);
  Save();
  auto costs = estimate->Estimate();
  ASSERT_TRUE(costs) << costs.error().Text();
  ASSERT_EQ(costs->size(), 3u);
  auto sample = estimate->Sample();
  ASSERT_TRUE(sample);
  EXPECT_TRUE((*costs)[1].sampled);
  EXPECT_FALSE((*costs)[1].measured);
  EXPECT_DOUBLE_EQ((*costs)[1].bytes, sample->pictureBytes + sample->otherBytes);
  EXPECT_LT((*costs)[0].bytes, (*costs)[1].bytes);
  EXPECT_LT((*costs)[1].bytes, (*costs)[2].bytes);

  models::ProjectData project;
  project.lastRendering = models::RenderingMeasure{
      .width = 640, .height = 360, .fps = 10, .framesPerSecond = 40, .bytesPerSecond = 50'000};
  ASSERT_TRUE(documents.project->Save(project));
  auto measured = estimate->Estimate();
  ASSERT_TRUE(measured);
  EXPECT_TRUE((*measured)[1].measured);
  EXPECT_FALSE((*measured)[1].sampled);
  EXPECT_DOUBLE_EQ((*measured)[1].bytes, 4 * 50'000);
}

// The sample is made once while the documents stay as they are, and again
// for a changed timeline or another quality.
TEST_F(SizeSampleTest, TheSampleIsKeptUntilTheTimelineOrTheQualityChanges) {
  const std::string gate = folder / "open";
  WriteFile(gate, "");
  appSettings = std::make_shared<FakeAppSettingsRepository>(LoggingFFmpeg(gate));
  estimate = usecase::NewRenderingEstimate(render::NewFrameCalculator(manager),
                                           render::NewFrameMaker(manager),
                                           render::NewVideoMaker(appSettings), documents);
  UsePictures(false);
  const double first = Foretold();
  EXPECT_EQ(Foretold(), first);
  EXPECT_EQ(Encodings(), 1u);
  timeline.timeline.push_back(TextEvent("00:00:01.000", "00:00:02.000", "More"));
  Foretold();
  EXPECT_EQ(Encodings(), 2u);
  settings.render = models::RenderSettings{.quality = "draft"};
  Foretold();
  EXPECT_EQ(Encodings(), 3u);
}

// A request for other documents stops the sample still under way: the older
// request fails as cancelled, the newer one gets its own sample.
TEST_F(SizeSampleTest, ANewerRequestForOtherDocumentsStopsTheSampleUnderWay) {
  const std::string gate = folder / "open";
  appSettings = std::make_shared<FakeAppSettingsRepository>(LoggingFFmpeg(gate));
  estimate = usecase::NewRenderingEstimate(render::NewFrameCalculator(manager),
                                           render::NewFrameMaker(manager),
                                           render::NewVideoMaker(appSettings), documents);
  UsePictures(false);
  Save();
  auto older = std::async(std::launch::async, [&] { return estimate->Sample(); });
  // The older sample's encoder has started (and waits at the gate).
  while (Encodings() == 0) std::this_thread::yield();
  UsePictures(true);
  Save();
  auto newer = std::async(std::launch::async, [&] { return estimate->Sample(); });
  auto stopped = older.get();
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(Is(stopped.error(), render::RenderingCancelled())) << stopped.error().Text();
  WriteFile(gate, "");
  auto sampled = newer.get();
  ASSERT_TRUE(sampled) << sampled.error().Text();
  EXPECT_GT(sampled->pictureBytes, 0);
}

}  // namespace
}  // namespace zelk::rendering_test
