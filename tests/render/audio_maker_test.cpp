#include "backend/render/audio_maker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <optional>

#include "backend/base/file.h"
#include "backend/base/process.h"
#include "backend/domain/services/media_limits.h"
#include "backend/render/frame_calculator.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/fixed_pictures.h"
#include "tests/support/rendering_test_support.h"
#include "tests/support/sound_measure.h"

namespace zelk::rendering_test {
namespace {

using render::AudioMaker;

class AudioMakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(provider->resources() + "/audio/music.mp3", "x");
    WriteFile(provider->resources() + "/audio/voice.wav", "x");
    WriteFile(provider->resources() + "/images/photo.png", "x");
  }

  // Runs a mixdown against the recording stand-in and returns its arguments.
  std::vector<std::string> Mix(const std::vector<models::Event>& events, double total) {
    std::vector<models::AudioEvent> audio;
    for (const auto& event : events) audio.push_back(*event.audio);
    auto mixed = maker.GenerateAudio(audio, records, total, folder / "out/audio.flac");
    EXPECT_TRUE(mixed) << mixed.error().Text();
    return ReadLines(argumentsFile);
  }
  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder / "session");
  std::string argumentsFile = folder / "arguments.txt";
  std::shared_ptr<FakeAppSettingsRepository> settings = std::make_shared<FakeAppSettingsRepository>(
      WriteFakeFFmpeg(folder.path(), argumentsFile, "echo mixed"));
  AudioMaker maker{provider, settings};
  std::vector<models::Resource> records = {AudioRecord("music", "audio/music.mp3"),
                                           AudioRecord("voice", "audio/voice.wav"),
                                           ImageRecord("photo", "images/photo.png")};
};

TEST_F(AudioMakerTest, ReadsEachFileOnceHoweverOftenItPlays) {
  const auto arguments = Mix({AudioEvent("music", "00:00:02.000", "00:00:05.000", 1.0, true),
                              AudioEvent("voice", "00:00:01.000", "00:00:02.000", 0.5),
                              AudioEvent("music", "00:00:08.000", "00:00:09.000")},
                             10);
  EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "-i"), 2);
}

TEST_F(AudioMakerTest, WithoutEventsWritesNothingAndRunsNothing) {
  ASSERT_TRUE(maker.GenerateAudio({}, records, 10, folder / "never/audio.flac"));
  EXPECT_FALSE(std::filesystem::exists(folder / "never"));
  EXPECT_FALSE(std::filesystem::exists(argumentsFile));
}

TEST_F(AudioMakerTest, ReportsBadResourcesBeforeRunningFFmpeg) {
  models::Resource missingFile = AudioRecord("gone", "audio/gone.mp3");
  records.push_back(missingFile);
  struct Case {
    std::string id;
    std::string error;
  };
  const Case cases[] = {
      {"nobody", "audio resource not found in resources list: nobody"},
      {"photo",
       "audio resource file not found: photo, error: resource photo is not an audio resource"},
      {"gone", "audio resource file not found: gone, error: file not found: " +
                   provider->resources() + "/audio/gone.mp3"},
  };
  for (const Case& c : cases) {
    auto mixed = maker.GenerateAudio({*AudioEvent(c.id, "00:00:00.000", "00:00:01.000").audio},
                                     records, 5, folder / "out/audio.flac");
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().Text(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(argumentsFile));
}

TEST_F(AudioMakerTest, ReportsFFmpegAndSettingsFailures) {
  const auto event = *AudioEvent("music", "00:00:00.000", "00:00:01.000").audio;
  settings->settings->ffmpeg.executablePath =
      WriteFakeFFmpeg(folder.path(), argumentsFile, "echo bad input", 1);
  auto failed = maker.GenerateAudio({event}, records, 5, folder / "out/audio.flac");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "ffmpeg failed: exit status 1, output: bad input\n");

  settings->failure = Error("locked");
  failed = maker.GenerateAudio({event}, records, 5, folder / "out/audio.flac");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(),
            "failed to get ffmpeg path: failed to load app settings: locked");
}

TEST_F(AudioMakerTest, PrintsTheCommandAndOutputAsDebugLines) {
  ::testing::internal::CaptureStdout();
  Mix({AudioEvent("music", "00:00:00.000", "00:00:01.000")}, 1);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("DEBUG: ffmpeg command: [-protocol_whitelist file -format_whitelist " +
                         std::string(domain::services::kSoundFormats) + " -i " +
                         provider->resources() + "/audio/music.mp3 -filter_complex "),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find(" -y file:" + folder / "out/audio.flac" + "]\n"), std::string::npos);
  EXPECT_NE(printed.find("DEBUG: ffmpeg output: mixed\n\n"), std::string::npos);
}

TEST(AudioMakerRealTest, MixesAPlayableTrackWithFFmpeg) {
  ASSERT_FALSE(FindInPath("ffmpeg").empty())
      << "this test needs ffmpeg (scripts/install-deps.sh installs it)";
  TempFolder folder;
  auto provider = std::make_shared<FakeSessionDirProvider>(folder / "session");
  const std::string tone = provider->resources() + "/audio/tone.wav";
  ASSERT_TRUE(RunProcess("ffmpeg",
                         {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-y", tone},
                         {.capture = OutputCapture::Combined, .timeout = std::nullopt}));
  AudioMaker maker(provider, std::make_shared<FakeAppSettingsRepository>());
  const std::string out = folder / "tmp/audio.flac";
  ::testing::internal::CaptureStdout();
  auto mixed = maker.GenerateAudio({*AudioEvent("tone", "00:00:00.500", "00:00:01.500", 0.5).audio},
                                   {AudioRecord("tone", "audio/tone.wav")}, 3, out);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(mixed) << mixed.error().Text();
  auto probe = RunProcess(
      "ffprobe", {"-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", out},
      {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
  ASSERT_TRUE(probe);
  EXPECT_NEAR(std::stod(probe->output), 3.0, 0.1);
}

// The mixdown made by the real FFmpeg and listened to: what plays when, how
// loud, and for how long.
class AudioMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FindInPath("ffmpeg").empty())
        << "these tests need ffmpeg (scripts/install-deps.sh installs it)";
    ASSERT_FALSE(FindInPath("ffprobe").empty())
        << "these tests need ffprobe (scripts/install-deps.sh installs it)";
    // Tones at a quarter of full scale (a mean of -15 dBFS): 9 s of "music",
    // 1.5 s of "voice" an octave higher.
    Tone("music.wav", 440, 9);
    Tone("voice.wav", 880, 1.5);
  }

  void Tone(const std::string& name, int frequency, double seconds) {
    ASSERT_TRUE(
        testing::WriteTone(provider->resources() + "/audio/" + name, seconds, 0.25, frequency));
  }

  // Mixes the events (and the sound of clips) into a track of `total`
  // seconds and answers its file.
  std::string Mix(const std::vector<models::Event>& events, double total,
                  const std::vector<models::ClipSound>& clipSounds = {}) {
    std::vector<models::AudioEvent> audio;
    for (const auto& event : events) audio.push_back(*event.audio);
    const std::string out = folder / ("mix" + std::to_string(++mixes) + "/audio.flac");
    ::testing::internal::CaptureStdout();
    auto mixed = maker.GenerateAudio(audio, records, total, out, nullptr, clipSounds);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(mixed) << mixed.error().Text();
    return out;
  }

  static constexpr double kToneLevel = -15.05;  // 20·log10(0.25/√2)
  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder / "session");
  AudioMaker maker{provider, std::make_shared<FakeAppSettingsRepository>()};
  std::vector<models::Resource> records = {AudioRecord("music", "audio/music.wav"),
                                           AudioRecord("voice", "audio/voice.wav")};
  int mixes = 0;
};

TEST_F(AudioMixTest, VolumesStartsEndsAndTheTrackLengthAreHeard) {
  // What should be heard between `from` and `from + length`: a level in dBFS,
  // or silence.
  struct Window {
    double from;
    double length;
    std::optional<double> level;
  };
  struct Case {
    double volume;
    std::string start;
    std::string end;
    double total;
    std::vector<Window> windows;
  };
  const auto quieter = [](double volume) { return kToneLevel + 20 * std::log10(volume); };
  const Case cases[] = {
      {1.0, "00:00:00.000", "00:00:09.000", 10, {{0.5, 8, kToneLevel}, {9.2, 0.7, std::nullopt}}},
      {0.0, "00:00:00.000", "00:00:09.000", 10, {{0.5, 8, std::nullopt}}},
      {0.125, "00:00:00.000", "00:00:09.000", 10, {{0.5, 8, quieter(0.125)}}},
      {0.5, "00:00:00.000", "00:00:09.000", 10, {{0.5, 8, quieter(0.5)}}},
      // A clip starts when its event starts and stops at the event's end.
      {1.0,
       "00:00:01.0005",
       "00:00:04.000",
       10,
       {{0, 0.9, std::nullopt}, {1.1, 2.8, kToneLevel}, {4.1, 5.8, std::nullopt}}},
      // The track lasts to the millisecond, with sound to its end.
      {1.0, "00:00:00.000", "00:00:09.000", 10.4, {{0.5, 8, kToneLevel}}},
      {1.0, "00:00:00.000", "00:00:09.000", 2.5, {{2.0, 0.45, kToneLevel}}},
      // An event whose end is not after its start plays the clip to its own end.
      {1.0, "00:00:08.000", "00:00:08.000", 10, {{0, 7.9, std::nullopt}, {8.1, 1.8, kToneLevel}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("volume " + std::to_string(c.volume) + ", " + c.start + " to " + c.end + " in " +
                 std::to_string(c.total) + " s");
    const std::string track = Mix({AudioEvent("music", c.start, c.end, c.volume)}, c.total);
    EXPECT_NEAR(testing::Duration(track), c.total, 0.03);
    for (const Window& window : c.windows) {
      const auto heard = testing::Measure(track, window.from, window.length);
      if (window.level)
        EXPECT_NEAR(heard.mean, *window.level, 1.0) << "from " << window.from;
      else
        EXPECT_LT(heard.max, -60) << "from " << window.from;
    }
  }
}

TEST_F(AudioMixTest, ClipsPlayTogetherAndLoopsRepeatTheirWindowToTheEnd) {
  // Music from 0 s to 2 s, looped through a 6 s track; a voice from 1.5 s to
  // 3 s at 0.8 over it.
  const std::string track = Mix({AudioEvent("voice", "00:00:01.500", "00:00:03.000", 0.8),
                                 AudioEvent("music", "00:00:00.000", "00:00:02.000", 1.0, true)},
                                6.0);
  EXPECT_NEAR(testing::Duration(track), 6.0, 0.03);
  // Every repeat of the music as loud as the first: a repeat laid over
  // another would be 6 dB louder, a missing one silent.
  for (double at : {0.2, 3.2, 4.2, 5.2})
    EXPECT_NEAR(testing::Measure(track, at, 0.6).mean, kToneLevel, 1.0) << at;
  // With the voice the two tones' powers add: 0.25² + 0.2² over 0.25² is
  // about 2.1 dB more.
  const double together = 10 * std::log10((0.25 * 0.25 + 0.2 * 0.2) / 2);
  EXPECT_NEAR(testing::Measure(track, 1.6, 0.3).mean, together, 1.0);
  EXPECT_NEAR(testing::Measure(track, 2.2, 0.6).mean, together, 1.0);
}

// The level of a stretch of a track against its level at full volume, in
// dB; far below for silence.
double Relative(const std::string& track, double from, double length, double full) {
  return testing::Measure(track, from, length).mean - full;
}

// A fade is linear in amplitude, so over a tenth of a 1 s fade the power is
// a third of that at its far end: its first 100 ms are 24.8 dB under full
// volume, its middle 100 ms 6 dB.
constexpr double kFirstTenth = -24.77;  // 10·log10(0.1² / 3)
constexpr double kMiddle = -6.0;        // 10·log10((0.55³ - 0.45³) / 0.3)
constexpr double kSilent = -60;

models::Event Faded(models::Event event, std::optional<double> in, std::optional<double> out) {
  if (in) event.audio->fadeIn = domain::TimeFormat::FromMilliseconds(std::llround(*in * 1000));
  if (out) event.audio->fadeOut = domain::TimeFormat::FromMilliseconds(std::llround(*out * 1000));
  return event;
}

TEST_F(AudioMixTest, AnEventRisesAndFallsOverItsFadesAndNowhereElse) {
  // What is heard between `from` and `from + length` against full volume.
  struct Window {
    double from;
    double length;
    double relative;  // dB; kSilent for silence
  };
  struct Case {
    const char* name;
    models::Event event;
    double total;
    std::vector<Window> windows;
  };
  const Case cases[] = {
      {"a fade in of 1 s",
       Faded(AudioEvent("music", 1.0, 5.0), 1.0, std::nullopt),
       6,
       {{1.0, 0.1, kFirstTenth}, {1.45, 0.1, kMiddle}, {3.0, 0.5, 0}, {4.9, 0.1, 0}}},
      {"a fade out of 1 s ending with the event",
       Faded(AudioEvent("music", 1.0, 5.0), std::nullopt, 1.0),
       6,
       {{1.0, 0.1, 0},
        {3.0, 0.5, 0},
        {4.45, 0.1, kMiddle},
        {4.9, 0.1, kFirstTenth},
        {5.1, 0.8, kSilent}}},
      {"both, 1 s in and 2 s out",
       Faded(AudioEvent("music", 0.0, 5.0), 1.0, 2.0),
       5,
       {{0.45, 0.1, kMiddle}, {1.5, 1.0, 0}, {3.95, 0.1, kMiddle}}},
      {"fades longer than the event, shortened to fit it in proportion (1 s each)",
       Faded(AudioEvent("music", 1.0, 3.0), 4.0, 4.0),
       4,
       {{1.0, 0.1, kFirstTenth},
        {1.45, 0.1, kMiddle},
        {2.45, 0.1, kMiddle},
        {2.9, 0.1, kFirstTenth}}},
      {"fades of 0, as if there were none",
       Faded(AudioEvent("music", 1.0, 5.0), 0.0, 0.0),
       6,
       {{1.0, 0.1, 0}, {4.9, 0.1, 0}}},
      // A looped clip plays to the end of the video, so that is where it
      // falls silent; the repeats before the fade are whole.
      {"a looped clip fading out at the end of the track",
       Faded(AudioEvent("music", 0.0, 2.0, 1.0, true), std::nullopt, 2.0),
       6,
       {{2.0, 0.1, 0}, {3.5, 0.4, 0}, {4.95, 0.1, kMiddle}, {5.9, 0.1, -30.8}}},
  };
  const double full = kToneLevel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string track = Mix({c.event}, c.total);
    for (const Window& window : c.windows) {
      const double heard = Relative(track, window.from, window.length, full);
      if (window.relative <= kSilent)
        EXPECT_LT(heard, kSilent) << "from " << window.from;
      else
        EXPECT_NEAR(heard, window.relative, 1.0) << "from " << window.from;
    }
  }
}

// A clip's sound follows its picture: it falls over a crossfade into a
// picture, rises over the half of a crossfade into it that it plays, and
// falls with the event's fade out. Worked out by the frame calculator from the
// timeline, as a rendering does, and measured on the mix.
TEST_F(AudioMixTest, AClipsSoundFadesWithItsPicture) {
  std::filesystem::create_directories(provider->resources() + "/video");
  ASSERT_TRUE(
      testing::MakeClip(provider->resources() + "/video/walk.mp4", testing::ClipKind::SoundOnly));
  models::Resource walk;
  walk.id = "walk";
  walk.name = "walk";
  walk.type = "video";
  walk.video = models::VideoData{
      "video/walk.mp4",
      models::VideoMeta{.width = 64, .height = 48, .duration = 3000, .hasAudio = true}};
  // The clip for 2 s, a picture for 2 s, the clip again for 2 s, each change
  // a crossfade of 1 s; the event fades out over its last second.
  using models::build::VideoEntry;
  using models::build::WithTransition;
  const auto timeline = Timeline({models::build::WithTransitions(
      ImageEvent(
          0.0, 6.0,
          {VideoEntry("walk"), WithTransition(ImageEntry("photo", 2.0), Change("crossfade", 1.0)),
           WithTransition(VideoEntry("walk", 4.0), Change("crossfade", 1.0))}),
      std::nullopt, Change("fade", 1.0))});
  render::FrameCalculator calculator(std::make_shared<test_support::FixedPictures>());
  auto sounds = calculator.ClipSounds(Resources({walk}), timeline);
  ASSERT_TRUE(sounds) << sounds.error().Text();
  records.push_back(walk);
  const std::string track = Mix({}, 6.0, *sounds);

  const double full = testing::Measure(track, 0.5, 1.0).mean;
  EXPECT_GT(full, -12);  // the tone of amplitude 0.5 at about -9 dB
  // Falling over the crossfade into the picture (1.5 s to 2.5 s).
  EXPECT_NEAR(Relative(track, 1.95, 0.1, full), kMiddle, 1.0);
  EXPECT_NEAR(Relative(track, 2.4, 0.1, full), kFirstTenth, 1.0);
  EXPECT_LT(Relative(track, 2.55, 1.4, full), kSilent);
  // Rising from the clip's own start (4 s) to the end of the crossfade
  // (4.5 s): its first 100 ms are a fifth of the rise.
  EXPECT_NEAR(Relative(track, 4.0, 0.1, full), 10 * std::log10(0.2 * 0.2 / 3), 1.0);
  EXPECT_NEAR(Relative(track, 4.6, 0.3, full), 0, 1.0);
  // Falling with the event's fade out.
  EXPECT_NEAR(Relative(track, 5.45, 0.1, full), kMiddle, 1.0);
  EXPECT_NEAR(Relative(track, 5.9, 0.1, full), kFirstTenth, 1.0);
}

}  // namespace
}  // namespace zelk::rendering_test

namespace zelk::rendering_test {
namespace {

// A two-hour track with two short voiced lines near its start is measured
// from the few seconds around them: FFmpeg streams only those seconds (no
// file is written, the amount does not follow the track's length) and each
// line gets its own levels.
TEST_F(AudioMixTest, LevelsOfALongTrackAreMeasuredOnlyAroundTheVoicedLines) {
  // FFmpeg behind a wrapper that notes its arguments and counts what it
  // streams, passing everything through.
  const std::string arguments = folder / "arguments.txt";
  const std::string streamed = folder / "streamed.txt";
  const std::string wrapper = folder / "ffmpeg";
  WriteFile(wrapper, "#!/bin/sh\nif [ \"$1\" = -version ]; then exec " + FindInPath("ffmpeg") +
                         " -version; fi\nprintf '%s\\n' \"$@\" > " + arguments + "\nexec 3>&1\n" +
                         FindInPath("ffmpeg") + " \"$@\" | tee /dev/fd/3 | wc -c > " + streamed +
                         "\n");
  ASSERT_EQ(::chmod(wrapper.c_str(), 0700), 0);
  AudioMaker measuring{provider, std::make_shared<FakeAppSettingsRepository>(wrapper)};

  const std::vector<models::AudioEvent> sound = {
      *AudioEvent("music", "00:00:00.000", "00:00:09.000", 1.0).audio,
      *AudioEvent("voice", "00:00:01.000", "00:00:02.500", 1.0).audio,
      *AudioEvent("voice", "00:00:20.000", "00:00:21.500", 1.0).audio};
  const render::MixOptions options{.speech = {false, true, true}};
  auto levels = measuring.MeasureLevels(sound, records, 2 * 3600, {}, options,
                                        {{1000, 2500, 1}, {20000, 21500, 2}});
  ASSERT_TRUE(levels) << levels.error().Text();
  ASSERT_EQ(levels->size(), 2u);
  EXPECT_NEAR((*levels)[0].speechDb, kToneLevel, 0.5);
  EXPECT_NEAR((*levels)[0].otherDb, kToneLevel, 0.5);  // the music plays under the first line
  ASSERT_EQ((*levels)[0].sounds.size(), 1u);
  EXPECT_EQ((*levels)[0].sounds[0].resourceId, "music");
  EXPECT_NEAR((*levels)[1].speechDb, kToneLevel, 0.5);
  EXPECT_EQ((*levels)[1].otherDb, -120);  // and has ended before the second
  EXPECT_TRUE((*levels)[1].sounds.empty());

  const auto requested = ReadLines(arguments);
  ASSERT_FALSE(requested.empty());
  EXPECT_EQ(requested.back(), "pipe:1");
  for (const auto& argument : requested)
    EXPECT_EQ(argument.find("file:"), std::string::npos) << argument;
  // Two stretches of 2.5 s (each line and half a second either side), at
  // 8,000 samples a second, two 16-bit channels.
  auto bytes = ReadWholeFile(streamed);
  ASSERT_TRUE(bytes);
  EXPECT_NEAR(std::stod(*bytes), 2 * 2.5 * 8000 * 4, 64);
}

}  // namespace
}  // namespace zelk::rendering_test
