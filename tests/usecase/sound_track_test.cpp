// The sound and the length of rendered videos, measured on the MP4 the way a
// listener would notice them: levels with FFmpeg's volumedetect, lengths with
// ffprobe.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "backend/base/process.h"
#include "backend/domain/models/json_codec.h"
#include "backend/usecase/video_rendering.h"
#include "backend/di/session_rendering.h"
#include "tests/support/rendering_test_support.h"
#include "tests/support/sound_measure.h"

namespace zelk::rendering_test {
namespace {

const ProcessOptions kWait{.capture = OutputCapture::Combined, .timeout = std::nullopt};

using testing::Duration;
using testing::Loudness;
using testing::Measure;

class SoundTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FindInPath("ffmpeg").empty()) << "these tests need ffmpeg (scripts/install-deps.sh installs it)";
    ASSERT_FALSE(FindInPath("ffprobe").empty()) << "these tests need ffprobe (scripts/install-deps.sh installs it)";
    // A 10 s tone at -12 dBFS stands for music; a full-scale tone for a loud
    // clip; silence for clips that only add chains to the mix.
    Tone("music.wav", 10, 0.25);
    Tone("loud.wav", 10, 1.0);
    Tone("speech.wav", 1.3, 0.25);
    ASSERT_TRUE(RunProcess("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "1", "-y",
                                      provider->resources() + "/audio/silence.wav"},
                           kWait));
    resources = Resources({AudioRecord("music", "audio/music.wav"), AudioRecord("loud", "audio/loud.wav"),
                           AudioRecord("speech", "audio/speech.wav"), AudioRecord("silence", "audio/silence.wav")});
    settings.video = {160, 120, 30};
  }

  void Tone(const std::string& name, double seconds, double amplitude) {
    ASSERT_TRUE(testing::WriteTone(provider->resources() + "/audio/" + name, seconds, amplitude));
  }

  void Render(const std::string& out) {
    const std::string session = folder / "session";
    WriteFile(session + "/resources.json", *domain::models::EncodeJson(resources));
    WriteFile(session + "/timeline.json", *domain::models::EncodeJson(timeline));
    WriteFile(session + "/project-settings.json", *domain::models::EncodeJson(settings));
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    auto rendered = di::RenderSessionVideo(provider, std::make_shared<FakeAppSettingsRepository>(), nullptr, out);
    ::testing::internal::GetCapturedStdout();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(rendered) << rendered.error().Text() << "\n" << log;
  }

  static models::Event Speech(const std::string& start, const std::string& end) {
    models::Event speech;
    speech.type = "text2speech";
    speech.text2speech = models::Text2SpeechEvent{"hello", "s", Time(start), Time(end),
                                                  *AudioEvent("speech", start, end).audio};
    return speech;
  }

  TempFolder folder;
  std::string output = folder / "out.mp4";
  std::shared_ptr<FakeSessionDirProvider> provider = std::make_shared<FakeSessionDirProvider>(folder / "session");
  models::ResourcesData resources;
  models::TimelineData timeline;
  models::ProjectSettingData settings;
};

TEST_F(SoundTrackTest, EveryClipKeepsItsVolumeHoweverManyClipsAreMixed) {
  const double source = Measure(provider->resources() + "/audio/music.wav", 0, 2).mean;
  struct Case {
    int chains;          // chains in the mix, the music's included
    std::string window;  // the looped silent clip's window (empty: none)
    double volume;       // the music's volume
    double expected;     // its level in the video against the source, dB
  };
  const Case cases[] = {
      {1, "", 1.0, 0},
      {5, "00:00:00.500", 1.0, 0},    // 4 repeats of a 0.5 s window over 2 s
      {30, "00:00:00.069", 1.0, 0},   // 29 repeats of a 69 ms window
      {5, "00:00:00.500", 0.5, -6.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chains) + " chains, volume " + std::to_string(c.volume));
    std::vector<models::Event> events = {TextEvent("00:00:00.000", "00:00:02.000", "x"),
                                         AudioEvent("music", "00:00:00.000", "00:00:02.000", c.volume)};
    if (!c.window.empty()) events.push_back(AudioEvent("silence", "00:00:00.000", c.window, 1.0, true));
    timeline = Timeline(events);
    Render(output);
    EXPECT_NEAR(Measure(output, 0.2, 1.6).mean - source, c.expected, 1.0);
  }
}

TEST_F(SoundTrackTest, OverlappingFullScaleClipsNeverClip) {
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:02.000", "x"),
                       AudioEvent("loud", "00:00:00.000", "00:00:02.000", 1.0),
                       AudioEvent("loud", "00:00:00.000", "00:00:02.000", 1.0)});
  Render(output);
  const Loudness level = Measure(output, 0, 2);
  EXPECT_LE(level.max, 0.0);
  EXPECT_GT(level.max, -3.0);  // limited, not silenced
}

TEST_F(SoundTrackTest, TheVideoLastsAsLongAsItsContentWithSoundToTheEnd) {
  struct Case {
    std::string name;
    std::vector<models::Event> events;
    double length;
  };
  const Case cases[] = {
      {"a caption to 4.4 s",
       {TextEvent("00:00:00.000", "00:00:04.400", "x"), AudioEvent("music", "00:00:00.000", "00:00:04.400")},
       4.4},
      {"speech after the last picture",
       {TextEvent("00:00:00.000", "00:00:04.400", "x"), Speech("00:00:04.000", "00:00:05.300")},
       5.3},
      {"a video shorter than a second",
       {TextEvent("00:00:00.000", "00:00:00.600", "x"), AudioEvent("music", "00:00:00.000", "00:00:00.600")},
       0.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    timeline = Timeline(c.events);
    Render(output);
    EXPECT_NEAR(Duration(output), c.length, 0.05);
    EXPECT_NEAR(Duration(output, "a"), c.length, 0.05);
    // The last tenth of a second still sounds.
    EXPECT_GT(Measure(output, c.length - 0.15, 0.1).mean, -30);
  }
}

TEST_F(SoundTrackTest, AClipStopsAtItsEndTimeAndLoopsNeverPileUp) {
  // A 10 s tone shown from 1 s to 2 s is silent afterwards.
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:04.000", "x"),
                       AudioEvent("music", "00:00:01.000", "00:00:02.000", 1.0)});
  Render(output);
  EXPECT_GT(Measure(output, 1.2, 0.6).mean, -30);
  EXPECT_LT(Measure(output, 2.2, 1.6).max, -60);

  // A 3 s window of the same tone, looped over 9 s: in phase with itself, a
  // repeat laid over the one before would be 6 dB louder.
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:09.000", "x"),
                       AudioEvent("music", "00:00:00.000", "00:00:03.000", 1.0, true)});
  Render(output);
  const double first = Measure(output, 1, 1.5).mean;
  for (double at : {4.0, 7.0}) EXPECT_NEAR(Measure(output, at, 1.5).mean, first, 1.0) << "repeat at " << at;
}

// Music looped under a picture that fades out over the video's last two
// seconds fades out with it when it says so: the video ends in silence, not
// with a cut.
TEST_F(SoundTrackTest, LoopedMusicFadesOutAtTheVideosEndAsItsEventSays) {
  auto music = AudioEvent("music", "00:00:00.000", "00:00:03.000", 1.0, true);
  music.audio->fadeOut = Time("00:00:02.000");
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:05.000", "x"), music});
  Render(output);
  const double full = Measure(output, 1.0, 1.0).mean;
  EXPECT_GT(full, -20);
  // The middle of the fade is half the amplitude; its last tenth 30 dB down.
  EXPECT_NEAR(Measure(output, 3.95, 0.1).mean - full, -6.0, 1.0);
  EXPECT_LT(Measure(output, 4.88, 0.1).mean - full, -25);
  EXPECT_NEAR(Duration(output, "a"), 5.0, 0.05);
}

TEST_F(SoundTrackTest, AnOutputNamedLikeAnOptionIsWrittenAsThatFile) {
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:00.500", "x")});
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  Render("-y.mp4");
  std::filesystem::current_path(before);
  EXPECT_NEAR(Duration(folder / "-y.mp4"), 0.5, 0.05);
}

}  // namespace
}  // namespace zelk::rendering_test
