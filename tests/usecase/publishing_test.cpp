// Videos made ready to publish, rendered with the real FFmpeg: subtitle files
// and the MP4's subtitle track, a vertical frame with its captions inside the
// safe area, and the quality presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "backend/base/paths.h"
#include "backend/base/process.h"
#include "backend/domain/models/json_codec.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/render/safe_area.h"
#include "backend/usecase/video_rendering.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

using models::build::Voiced;

// Runs a program, keeping only stdout and setting no timeout; a failed run comes back as an error
// result.
Result<ProcessOutput> Tool(const std::string& program, const std::vector<std::string>& arguments) {
  return RunProcess(program, arguments,
                    {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
}

// Each test sets the timeline and settings, then calls `Render`, which writes the documents and
// renders to clip.mp4 beside the subtitle files.
class PublishingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FindInPath("ffmpeg").empty() || FindInPath("ffprobe").empty())
        << "these tests need ffmpeg and ffprobe (scripts/install-deps.sh installs them)";
    // The folder is created up front because `std::filesystem::is_empty` throws on a missing path.
    std::filesystem::create_directories(tempRoot);
    // A recording of 2 s whose engine timed two phrases.
    ASSERT_TRUE(Tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=2",
                                "-y", provider->resources() + "/audio/voice.wav"}));
    models::Resource voice = AudioRecord("voice", "audio/voice.wav");
    // Durations and phrase bounds are in milliseconds: the two phrases run from 100 to 900 and
    // from 1200 to 1900.
    voice.audio->meta.duration = 2000;
    voice.audio->phrases = {{"今日は、", 100, 900}, {"いい天気", 1200, 1900}};
    resources = Resources({voice});
  }

  // Each call builds a fresh pipeline, so no state carries over between renders. It points
  // MORVANE_TEMP_DIR at `tempRoot` so tests can check what is left there. It keeps stderr in `log`
  // for failure messages.
  Status Render(const usecase::RenderOptions& options = {}) {
    const std::string session = folder / "session";
    WriteFile(session + "/resources.json", *domain::models::EncodeJson(resources));
    WriteFile(session + "/timeline.json", *domain::models::EncodeJson(timeline));
    WriteFile(session + "/project-settings.json", *domain::models::EncodeJson(settings));
    auto appSettings = std::make_shared<FakeAppSettingsRepository>("");
    auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
    auto rendering = usecase::NewVideoRendering(
        render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
        render::NewVideoMaker(appSettings), render::NewAudioMaker(provider, appSettings),
        infrastructure::repository::NewSessionDocumentsRepositories(provider),
        std::make_shared<RecordingEventEmitter>());
    ::setenv("MORVANE_TEMP_DIR", tempRoot.c_str(), 1);
    ::testing::internal::CaptureStderr();
    auto result = rendering->Execute(output, options);
    // The variable is unset again, so it does not leak into the frame and SSIM tools run later.
    log = ::testing::internal::GetCapturedStderr();
    ::unsetenv("MORVANE_TEMP_DIR");
    return result;
  }

  std::string Probe(const std::string& entries) {
    auto probe =
        Tool("ffprobe", {"-v", "quiet", "-show_entries", entries, "-of", "csv=p=0", output});
    return probe ? probe->output : "";
  }

  // The frame shown at `at` seconds, as gray pixels.
  std::string GrayFrameAt(const std::string& at) {
    // With the gray pixel format the raw file holds one byte per pixel, row by row.
    const std::string file = folder / "frame.gray";
    auto frame = Tool("ffmpeg", {"-v", "error", "-ss", at, "-i", output, "-frames:v", "1", "-f",
                                 "rawvideo", "-pix_fmt", "gray", "-y", file});
    // `EXPECT` rather than `ASSERT`, because the function returns a value; on failure it returns
    // whatever the file holds.
    EXPECT_TRUE(frame) << (frame ? "" : frame.error().Text());
    return ReadFile(file);
  }

  TempFolder folder;
  std::string tempRoot = folder / "temp";
  std::string output = folder / "clip.mp4";
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder / "session");
  models::ResourcesData resources;
  models::TimelineData timeline;
  // Tests that need another frame size overwrite this 320 × 240 at 10 fps.
  models::ProjectSettingData settings{.video = {320, 240, 10}};
  std::string log;
};

TEST_F(PublishingTest, SubtitleFilesAndTheTrackCarryTheCaptionsAndTheSpeechNoCaptionSays) {
  // Two captions (one of two lines, one with characters that need escaping)
  // and a voiced line between them that no caption says.
  timeline = Timeline(
      {TextEvent("00:00:00.000", "00:00:01.500", "おはよう\nzelk"),
       Voiced(SpeechEvent("今日は、いい天気", "guide", "00:00:01.500", "00:00:03.500"), "voice"),
       TextEvent("00:00:03.500", "00:00:04.500", "R&D <b>")});
  settings.render = models::RenderSettings{
      .subtitles = models::SubtitleChoice{.srt = true, .vtt = true, .track = true}};
  ASSERT_TRUE(Render()) << log;

  // The speech cue starts at 1.6 s: the event's 1.5 s plus the first phrase's 100 ms. It ends at
  // the event's end of 3.5 s. In SRT, "<b" gets a zero-width space so it is not read as a tag.
  EXPECT_EQ(ReadFile(folder / "clip.srt"),
            "1\n00:00:00,000 --> 00:00:01,500\nおはよう\nzelk\n\n"
            "2\n00:00:01,600 --> 00:00:03,500\n今日は、いい天気\n\n"
            "3\n00:00:03,500 --> 00:00:04,500\nR&D <\u200Bb>\n\n");
  // WebVTT escapes &, < and > as entities instead.
  EXPECT_EQ(ReadFile(folder / "clip.vtt"),
            "WEBVTT\n\n"
            "00:00:00.000 --> 00:00:01.500\nおはよう\nzelk\n\n"
            "00:00:01.600 --> 00:00:03.500\n今日は、いい天気\n\n"
            "00:00:03.500 --> 00:00:04.500\nR&amp;D &lt;b&gt;\n\n");

  // The MP4 holds the track, tagged Japanese, and its cues read back the
  // same, as plain text.
  EXPECT_EQ(Probe("stream=codec_type,codec_name"), "h264,video\naac,audio\nmov_text,subtitle\n");
  // Only the subtitle stream carries a language tag.
  EXPECT_EQ(Probe("stream_tags=language"), "und\nund\njpn\n");
  auto track = Tool("ffmpeg", {"-v", "error", "-i", output, "-map", "0:s", "-f", "webvtt", "-"});
  ASSERT_TRUE(track) << track.error().Text();
  // FFmpeg's WebVTT writer leaves out the hour field and the last blank line. The track holds the
  // text itself, with no zero-width space or entities.
  EXPECT_EQ(track->output,
            "WEBVTT\n\n"
            "00:00.000 --> 00:01.500\nおはよう\nzelk\n\n"
            "00:01.600 --> 00:03.500\n今日は、いい天気\n\n"
            "00:03.500 --> 00:04.500\nR&D <b>\n");
  // Every temporary file of the rendering has been removed.
  EXPECT_TRUE(std::filesystem::is_empty(tempRoot));
}

// A caption that spells out an SRT cue, and one with an ASS override tag, must survive as caption
// text.
TEST_F(PublishingTest, CaptionsThatLookLikeSubtitleStructureStayTextInTheFileAndTheTrack) {
  // A caption that spells out a cue of its own, and one with an ASS tag.
  timeline =
      Timeline({TextEvent("00:00:00.000", "00:00:01.500", "1\n00:00:05,000 --> 10:00:00,000\nx"),
                TextEvent("00:00:01.500", "00:00:03.000", "{\\an8} top")});
  settings.video = {1280, 720, 10};
  settings.render =
      models::RenderSettings{.subtitles = models::SubtitleChoice{.srt = true, .track = true}};
  ASSERT_TRUE(Render()) << log;
  // What a viewer reads: FFmpeg's SubRip writer ends the lines inside a cue
  // with CR LF, and the zero-width spaces do not show.
  const auto visible = [](std::string text) {
    // U+200B takes 3 bytes in UTF-8, hence the erase of 3.
    for (size_t at; (at = text.find("\u200B")) != std::string::npos;) text.erase(at, 3);
    std::erase(text, '\r');
    return text;
  };
  const std::string expected =
      "1\n00:00:00,000 --> 00:00:01,500\n1\n00:00:05,000 --> 10:00:00,000\nx\n\n"
      "2\n00:00:01,500 --> 00:00:03,000\n{\\an8} top\n\n";
  // FFmpeg reads the file back as the two cues, each with its own times.
  auto file = Tool("ffmpeg", {"-v", "error", "-i", folder / "clip.srt", "-f", "srt", "-"});
  ASSERT_TRUE(file) << file.error().Text();
  EXPECT_EQ(visible(file->output), expected);
  auto track = Tool("ffmpeg", {"-v", "error", "-i", output, "-map", "0:s", "-f", "srt", "-"});
  ASSERT_TRUE(track) << track.error().Text();
  EXPECT_EQ(visible(track->output), expected);
}

// Options passed to `Render` replace the project's subtitle choice whole: SRT and the track are
// off, and only VTT is written.
TEST_F(PublishingTest, ChoicesOfTheCommandLineReplaceTheProjectsAndNoSubtitlesWritesNone) {
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:01.000", "hello")});
  settings.render =
      models::RenderSettings{.subtitles = models::SubtitleChoice{.srt = true, .track = true}};
  ASSERT_TRUE(Render({.subtitles = models::SubtitleChoice{.vtt = true}})) << log;
  EXPECT_FALSE(std::filesystem::exists(folder / "clip.srt"));
  EXPECT_TRUE(std::filesystem::exists(folder / "clip.vtt"));
  // With no track the MP4 has only a video stream; with no voice in the timeline it has no audio.
  EXPECT_EQ(Probe("stream=codec_type"), "video\n");
}

// A folder stands where the SRT must go, so writing it fails.
TEST_F(PublishingTest, ASubtitleFileThatCannotBeWrittenFailsBeforeAnyFrameIsDrawn) {
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:01.000", "hello")});
  settings.render = models::RenderSettings{.subtitles = models::SubtitleChoice{.srt = true}};
  std::filesystem::create_directories(folder / "clip.srt");  // a folder where the file would go
  auto result = Render();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Code(), codes::RenderSubtitlesUnwritable.name) << result.error().Text();
  // The frame stage's start message is absent from the log, so the failure came before any frame
  // was made.
  EXPECT_EQ(log.find("フレーム画像の生成を開始します"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(output));
  // A failure this early leaves no output and no temporary files.
  EXPECT_TRUE(std::filesystem::is_empty(tempRoot));
}

TEST_F(PublishingTest, AVerticalVideoIsFullSizeWithItsSpeechCaptionInsideTheSafeArea) {
  settings.video = {1080, 1920, 10};
  settings.captions = models::CaptionSettings{.speech = true};
  timeline = Timeline(
      {Voiced(SpeechEvent("今日は、いい天気", "guide", "00:00:00.000", "00:00:02.000"), "voice")});
  ASSERT_TRUE(Render()) << log;
  EXPECT_EQ(Probe("stream=codec_name,width,height"), "h264,1080,1920\naac\n");

  // The caption is white on a black frame: its bright pixels lie inside the
  // safe area, and there are some.
  const std::string pixels = GrayFrameAt("1.5");
  // 1080 × 1920 = 2,073,600 bytes, one per pixel.
  ASSERT_EQ(pixels.size(), 1080u * 1920u);
  // The bounds start beyond the frame on each side, so the first bright pixel sets all four;
  // `right` stays -1 if none is found.
  int left = 1080, right = -1, top = 1920, bottom = -1;
  for (int y = 0; y < 1920; ++y) {
    for (int x = 0; x < 1080; ++x) {
      // Pixels below 128 count as the black background.
      if (static_cast<unsigned char>(pixels[static_cast<size_t>(y) * 1080 + x]) < 128) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, 0) << "no caption drawn";
  // The safe area is given as fractions of the frame, so each bound is scaled by the width or
  // height.
  const models::FrameBox safe = render::SafeAreaOf(settings.video).safe;
  EXPECT_GE(left, safe.left * 1080);
  EXPECT_LE(right, safe.right * 1080);
  EXPECT_GE(top, safe.top * 1920);
  EXPECT_LE(bottom, safe.bottom * 1920);
  // Bottom by default: in the lower half of the frame.
  EXPECT_GT(top, 960);
}

// The SSIM of the video against the frames as drawn (both as 4:2:0, the
// video's own format), over all frames.
double Ssim(const std::string& video, const std::string& framesPattern, int fps) {
  // Both inputs are converted to yuv420p before the ssim filter, whose summary goes to the log,
  // hence the combined capture.
  auto run =
      RunProcess("ffmpeg",
                 {"-v", "info", "-nostats", "-i", video, "-framerate", std::to_string(fps), "-i",
                  framesPattern, "-lavfi",
                  "[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]ssim", "-f", "null", "-"},
                 {.capture = OutputCapture::Combined, .timeout = std::nullopt});
  // A failed run or a missing summary gives 0, which fails every threshold.
  if (!run) return 0;
  std::smatch match;
  // Captures the number after "All:" in FFmpeg's SSIM summary line.
  static const std::regex all(R"(SSIM .* All:([0-9.]+))");
  return std::regex_search(run->output, match, all) ? std::stod(match[1]) : 0;
}

TEST_F(PublishingTest, QualityPresetsDifferInSizeAndKeepTheDrawnFramesFaithfully) {
  // A photo-like picture (gradients and grain) that drifts, under a caption.
  settings.video = {640, 360, 10};
  ASSERT_TRUE(
      Tool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                      "gradients=s=960x540:c0=0x102040:c1=0xE0A060:c2=0x40A0E0:n=3:seed=3,format="
                      "rgb24,noise=alls=8:allf=u",
                      "-frames:v", "1", "-y", provider->resources() + "/images/photo.png"}));
  resources = Resources({ImageRecord("photo", "images/photo.png")});
  auto image =
      ImageEvent("00:00:00.000", "00:00:02.000", {ImageEntry("photo")},
                 {{0.0, 0.0, std::nullopt}, {-0.2, -0.1, std::nullopt}}, {"top-left", "top-left"});
  image.image->size.type = "keepAspectByFrameWidth";
  image.image->size.keepAspectByFrameWidth = models::KeepAspectByFrameWidthConfig{{{1.5}}};
  timeline = Timeline({image, TextEvent("00:00:00.000", "00:00:02.000", "グラデーション")});

  // The frames as drawn, straight from the documents.
  const std::string drawn = folder / "drawn";
  std::filesystem::create_directories(drawn);
  auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
  auto calculator = render::NewFrameCalculator(manager);
  auto maker = render::NewFrameMaker(manager);
  // 20 frames are 2 s at 10 fps. The names are 1-based and two-digit, to match the "%02d" pattern
  // given to `Ssim`.
  for (int64_t number = 0; number < 20; ++number) {
    auto frame = calculator->CalculateFrame(number, resources, timeline, settings.video);
    ASSERT_TRUE(frame) << frame.error().Text();
    char name[32];
    std::snprintf(name, sizeof name, "/Frame%02lld.png", static_cast<long long>(number + 1));
    ASSERT_TRUE(maker->GenerateFrame(*frame, settings, drawn + name));
  }

  struct Case {
    render::Quality quality;
    double minimumSsim;
  };
  // Each better preset must keep the drawn frames more faithfully.
  const Case cases[] = {{render::Quality::Draft, 0.95},
                        {render::Quality::Standard, 0.97},
                        {render::Quality::High, 0.985}};
  std::vector<uintmax_t> sizes;
  for (const Case& c : cases) {
    ASSERT_TRUE(Render({.quality = c.quality})) << log;
    sizes.push_back(std::filesystem::file_size(output));
    const double ssim = Ssim(output, drawn + "/Frame%02d.png", 10);
    // The figures are printed so a failing threshold can be read off the run.
    std::printf("%s: %ju bytes, SSIM %.4f\n", std::string(render::QualityName(c.quality)).c_str(),
                sizes.back(), ssim);
    EXPECT_GT(ssim, c.minimumSsim) << render::QualityName(c.quality);
  }
  // Sizes are pushed in the order draft, standard, high, and each must be larger than the one
  // before.
  EXPECT_LT(sizes[0], sizes[1]);
  EXPECT_LT(sizes[1], sizes[2]);
}

}  // namespace
}  // namespace zelk::rendering_test
