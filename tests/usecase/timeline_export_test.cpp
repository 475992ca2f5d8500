#include "backend/usecase/timeline_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "backend/base/file.h"
#include "backend/base/process.h"
#include "backend/domain/models/json_codec.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/render/resource_manager.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"
#include "tests/support/sound_measure.h"

namespace zelk::rendering_test {
namespace {

namespace fs = std::filesystem;
using domain::models::build::VideoEntry;
using nlohmann::json;

// A 160 × 90 project at 10 frames a second, its media made for the test:
// flat-colour pictures, a clip (red, green, blue, a second each, with a
// 440 Hz tone of amplitude 0.5) and a tone.
class TimelineExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FindInPath("ffmpeg").empty() || FindInPath("ffprobe").empty())
        << "these tests need ffmpeg and ffprobe (scripts/install-deps.sh installs them)";
    fs::create_directories(provider->resources() + "/video");
    fs::create_directories(out.path());
    for (const auto& [id, colour] :
         {std::pair{"red", Rgba{255, 0, 0}}, std::pair{"green", Rgba{0, 255, 0}},
          std::pair{"white", Rgba{255, 255, 255}}}) {
      WriteFile(provider->resources() + "/images/" + id + ".png", SolidPng(32, 18, colour));
      resources.resources.push_back(ImageRecord(id, std::string("images/") + id + ".png"));
    }
    ASSERT_TRUE(zelk::testing::MakeClip(provider->resources() + "/video/colours.mp4",
                                        zelk::testing::ClipKind::Colours));
    models::Resource clip;
    clip.id = "colours";
    clip.name = "Colours";
    clip.type = "video";
    clip.video = models::VideoData{"video/colours.mp4", models::VideoMeta{64, 48, 3000, true}};
    resources.resources.push_back(clip);
    ASSERT_TRUE(zelk::testing::WriteTone(provider->resources() + "/audio/tone.wav", 1, 0.5));
    models::Resource tone = AudioRecord("tone", "audio/tone.wav");
    tone.audio->meta.duration = 1000;
    resources.resources.push_back(tone);
    settings.video = {160, 90, 10};
    // Red, green, then the clip's blue second; the cut into the clip falls
    // between two frames (20.5), so it is on frame 21 as zelk draws it. A
    // white picture covers the top-left quarter from 0.5 s to 1.5 s; the
    // tone plays at a quarter for the first second, the clip's at a half.
    timeline = Timeline({
        SizedByFrameWidth(ImageEvent(0.0, 1.0, {ImageEntry("red")}), 1.0),
        SizedByFrameWidth(ImageEvent(1.0, 2.05, {ImageEntry("green", 1.0)}), 1.0),
        SizedByFrameWidth(ImageEvent(2.05, 3.0, {VideoEntry("colours", 2.05, 2.0, 0.5)}), 1.0),
        SizedByFrameWidth(ImageEvent(0.5, 1.5, {ImageEntry("white", 0.5)}, {{0, 0, std::nullopt}},
                                     {"top-left", "top-left"}, 1),
                          0.5),
        AudioEvent("tone", 0.0, 1.0, 0.25),
        TextEvent(0.0, 3.0, "Hello", Style(12), {{0.5, 0.9, std::nullopt}}),
    });
  }

  Result<usecase::ExportReport> Export(const std::string& format, const std::string& path,
                                       usecase::ExportMedia media = usecase::ExportMedia::Copy) {
    const std::string session = folder / "session";
    WriteFile(session + "/resources.json", *domain::models::EncodeJson(resources));
    WriteFile(session + "/timeline.json", *domain::models::EncodeJson(timeline));
    WriteFile(session + "/project-settings.json", *domain::models::EncodeJson(settings));
    auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
    auto exporter = usecase::NewTimelineExport(
        render::NewFrameCalculator(manager),
        infrastructure::repository::NewSessionDocumentsRepositories(provider));
    return exporter->Execute(format, path, media);
  }

  // The names in a folder, sorted.
  static std::vector<std::string> Listing(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder / "session");
  TempFolder out;
  models::ResourcesData resources;
  models::TimelineData timeline;
  models::ProjectSettingData settings;
};

// Which colour a pixel is, as in the clip tests; encoding moves colours a little.
std::string Named(int r, int g, int b) {
  const auto high = [](int v) { return v > 190; };
  const auto low = [](int v) { return v < 70; };
  if (high(r) && high(g) && high(b)) return "white";
  if (low(r) && low(g) && low(b)) return "black";
  if (high(r) && low(g) && low(b)) return "red";
  if (low(r) && high(g) && low(b)) return "green";
  if (low(r) && low(g) && high(b)) return "blue";
  return "other";
}

// The colour of pixel (x, y) of frame `number` of a video.
std::string ColourAt(const std::string& video, int number, int x, int y) {
  auto pixel = RunProcess("ffmpeg",
                          {"-v", "error", "-i", video, "-vf",
                           "select=eq(n\\," + std::to_string(number) +
                               "),crop=2:2:" + std::to_string(x) + ":" + std::to_string(y),
                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                          {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
  if (!pixel || pixel->output.size() < 3) return "missing";
  const auto at = [&](size_t i) { return static_cast<unsigned char>(pixel->output[i]); };
  return Named(at(0), at(1), at(2));
}

int64_t FrameCountOf(const std::string& video) {
  auto probe = RunProcess("ffprobe",
                          {"-v", "error", "-select_streams", "v:0", "-count_frames",
                           "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", video},
                          {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
  return probe ? std::strtoll(probe->output.c_str(), nullptr, 10) : -1;
}

TEST_F(TimelineExportTest, MeltRendersTheExportWithItsLengthColoursCutsAndVolumes) {
  if (FindInPath("melt").empty()) GTEST_SKIP() << "melt is not installed";
  auto report = Export("mlt", out / "cut.mlt");
  ASSERT_TRUE(report) << report.error().Text();
  const std::string video = out / "melt.mp4";
  auto rendered = RunProcess("melt",
                             {out / "cut.mlt", "-silent", "-consumer", "avformat:" + video,
                              "acodec=pcm_s16le", "f=mov", "vcodec=libx264", "crf=1"},
                             {.capture = OutputCapture::Combined, .timeout = std::nullopt});
  ASSERT_TRUE(rendered) << rendered.error().Text();

  // zelk's video of this timeline has 30 frames (3 s at 10 frames a second).
  EXPECT_NEAR(FrameCountOf(video), 30, 1);
  struct Case {
    int frame, x, y;
    const char* colour;
  };
  const Case cases[] = {
      {3, 120, 60, "red"},    {3, 20, 10, "red"},    // before the white picture
      {7, 120, 60, "red"},    {7, 20, 10, "white"},  // the white picture over the top-left quarter
      {12, 20, 10, "white"},  {15, 120, 60, "green"},  // the middle of the green picture
      {20, 120, 60, "green"},                          // the last frame before 2.05 s
      {21, 120, 60, "blue"},                           // the clip from frame 21, its third second
      {25, 120, 60, "blue"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourAt(video, c.frame, c.x, c.y), c.colour)
        << "frame " << c.frame << " at " << c.x << "," << c.y;
  }

  // The tone at a quarter (−12 dB) and the clip's tone at a half (−6 dB) of
  // what their files hold.
  const double tone =
      zelk::testing::Measure(provider->resources() + "/audio/tone.wav", 0.2, 0.6).mean;
  const double clip =
      zelk::testing::Measure(provider->resources() + "/video/colours.mp4", 2.2, 0.6).mean;
  EXPECT_NEAR(zelk::testing::Measure(video, 0.2, 0.6).mean, tone + 20 * std::log10(0.25), 1.0);
  EXPECT_NEAR(zelk::testing::Measure(video, 2.2, 0.6).mean, clip + 20 * std::log10(0.5), 1.0);
}

}  // namespace
}  // namespace zelk::rendering_test
