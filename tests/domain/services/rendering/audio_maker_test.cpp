/*
 * Tests AudioMaker's mixdown, which turns audio events into one ffmpeg filter graph and one output
 * file. A fake ffmpeg script records its arguments one per line in a file. Most tests read that
 * file back and compare the whole command or the graph's chains. Error tests check that bad
 * resources are reported before ffmpeg runs. A last test runs the real ffmpeg and probes the
 * length of the result.
 */
#include "backend/domain/services/rendering/audio_maker.h"

#include <gtest/gtest.h>

#include "backend/base/process.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

// The mix that ends every graph: unity gain, then the limiter.
std::string MixFilter(size_t inputs) {
  // inputs counts event chains, not files. For example, four chains over two files give inputs=4.
  return "amix=inputs=" + std::to_string(inputs) +
         ":duration=longest:dropout_transition=0:normalize=0,"
         "alimiter=limit=0.891:attack=5:release=50:level=disabled:latency=enabled[a]";
}

using domain::rendering::AudioMaker;

class AudioMakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake ffmpeg never reads these files, so one byte is enough; they only have to exist.
    WriteFile(provider->resources() + "/audio/music.mp3", "x");
    WriteFile(provider->resources() + "/audio/voice.wav", "x");
    WriteFile(provider->resources() + "/images/photo.png", "x");
  }

  // Runs a mixdown against the recording stand-in and returns its arguments.
  std::vector<std::string> Mix(const std::vector<models::Event>& events, double total) {
    std::vector<models::AudioEvent> audio;
    // Every event passed in must carry an Audio part, since it is dereferenced without a check.
    for (const auto& event : events) audio.push_back(*event.Audio);
    auto mixed = maker.GenerateAudio(audio, records, total, folder / "out/audio.flac");
    EXPECT_TRUE(mixed) << mixed.error().Text();
    // Reads whatever the fake recorded. After a failed mix, this may be empty or left over from an
    // earlier run.
    return ReadLines(argumentsFile);
  }
  // The filter graph's chains.
  static std::vector<std::string> Chains(const std::vector<std::string>& arguments) {
    // Finds the value after "-filter_complex" and splits it on "; ". Without that flag, the result
    // is empty.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
      if (arguments[i] != "-filter_complex") continue;
      std::vector<std::string> chains;
      const std::string& graph = arguments[i + 1];
      size_t start = 0;
      // For example, "A; B; C" yields A and B here, then the tail C after the loop.
      for (size_t at; (at = graph.find("; ", start)) != std::string::npos; start = at + 2) {
        chains.push_back(graph.substr(start, at - start));
      }
      chains.push_back(graph.substr(start));
      return chains;
    }
    return {};
  }

  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider = std::make_shared<FakeSessionDirProvider>(folder / "session");
  std::string argumentsFile = folder / "arguments.txt";
  std::shared_ptr<FakeAppSettingsRepository> settings =
      std::make_shared<FakeAppSettingsRepository>(WriteFakeFFmpeg(folder.path(), argumentsFile, "echo mixed"));
  AudioMaker maker{provider, settings};
  // The image record lets a test check that a non-audio resource is refused.
  std::vector<models::Resource> records = {AudioRecord("music", "audio/music.mp3"), AudioRecord("voice", "audio/voice.wav"),
                                           ImageRecord("photo", "images/photo.png")};
};

// Voice runs from 1.5 s to 3 s, so it is trimmed to 1.5 s, set to 0.80 and delayed 1500 ms. Music
// is looped with a 2 s clip and repeats at 0, 2000 and 4000 ms to fill 6 s. Each input is opened
// once, in order of first use, so voice is input 0 and music input 1. Every chain is padded, then
// cut to the track length.
TEST_F(AudioMakerTest, BuildsTheWorkedExampleCommandLine) {
  const auto arguments = Mix({AudioEvent("voice", "00:00:01.500", "00:00:03.000", 0.8),
                              AudioEvent("music", "00:00:00.000", "00:00:02.000", 1.0, true)},
                             6.0);
  const std::string dir = provider->resources();
  const std::vector<std::string> expected = {
      "-i", dir + "/audio/voice.wav", "-i", dir + "/audio/music.mp3", "-filter_complex",
      "[0:a]atrim=0:1.500,volume=0.80,adelay=1500|1500,apad,atrim=0:6.000,asetpts=PTS-STARTPTS[a0]; "
      "[1:a]atrim=0:2.000,adelay=0|0,apad,atrim=0:6.000,asetpts=PTS-STARTPTS[a1]; "
      "[1:a]atrim=0:2.000,adelay=2000|2000,apad,atrim=0:6.000,asetpts=PTS-STARTPTS[a2]; "
      "[1:a]atrim=0:2.000,adelay=4000|4000,apad,atrim=0:6.000,asetpts=PTS-STARTPTS[a3]; "
      "[a0][a1][a2][a3]" + MixFilter(4),
      "-map", "[a]", "-t", "6.000", "-c:a", "flac", "-y", "file:" + folder / "out/audio.flac"};
  EXPECT_EQ(arguments, expected);
}

TEST_F(AudioMakerTest, FormatsVolumesDelaysAndTheTrackLength) {
  struct Case {
    double volume;
    std::string start;
    double total;
    std::string chain;
    std::string length;
  };
  // Volume 1.0 adds no volume filter, but 0.0 still does. Volumes print with two decimals, so
  // 0.125 becomes 0.12. A start of 1.0005 s gives a 1000 ms delay and an 8.000 s clip up to the 9
  // s end.
  const Case cases[] = {
      {1.0, "00:00:00.000", 10, "[0:a]atrim=0:9.000,adelay=0|0,apad,atrim=0:10.000,asetpts=PTS-STARTPTS[a0]", "10.000"},
      {0.0, "00:00:00.000", 10, "[0:a]atrim=0:9.000,volume=0.00,adelay=0|0,apad,atrim=0:10.000,asetpts=PTS-STARTPTS[a0]",
       "10.000"},
      {0.125, "00:00:00.000", 10,
       "[0:a]atrim=0:9.000,volume=0.12,adelay=0|0,apad,atrim=0:10.000,asetpts=PTS-STARTPTS[a0]", "10.000"},
      {1.0, "00:00:01.0005", 10, "[0:a]atrim=0:8.000,adelay=1000|1000,apad,atrim=0:10.000,asetpts=PTS-STARTPTS[a0]",
       "10.000"},
      // The track is cut to the millisecond, never to whole seconds.
      {1.0, "00:00:00.000", 10.4, "[0:a]atrim=0:9.000,adelay=0|0,apad,atrim=0:10.400,asetpts=PTS-STARTPTS[a0]", "10.400"},
      {1.0, "00:00:00.000", 2.5, "[0:a]atrim=0:9.000,adelay=0|0,apad,atrim=0:2.500,asetpts=PTS-STARTPTS[a0]", "2.500"},
      // A clip whose end is not after its start plays to its own end.
      {1.0, "00:00:09.000", 10, "[0:a]adelay=9000|9000,apad,atrim=0:10.000,asetpts=PTS-STARTPTS[a0]", "10.000"},
  };
  for (const Case& c : cases) {
    const auto arguments = Mix({AudioEvent("music", c.start, "00:00:09.000", c.volume)}, c.total);
    const auto chains = Chains(arguments);
    // One event gives its own chain plus the mix chain.
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0], c.chain);
    EXPECT_EQ(chains[1], "[a0]" + MixFilter(1));
    ASSERT_GE(arguments.size(), 6u);
    // The last five arguments are the length, "-c:a", "flac", "-y" and the output, so size minus
    // five is the "-t" value.
    EXPECT_EQ(arguments[arguments.size() - 5], c.length);
  }
}

// Music loops over 3 s (2 to 5 s) and is placed at 2000, 5000 and 8000 ms. The next copy, at 11000
// ms, would start after the 10 s track, so repetition stops. Chains 0 to 2 are the loop, 3 is the
// voice, 4 is the third event and 5 is the mix.
TEST_F(AudioMakerTest, RepeatsLoopsUntilTheTrackEndsAndSharesInputs) {
  const auto arguments = Mix({AudioEvent("music", "00:00:02.000", "00:00:05.000", 1.0, true),
                              AudioEvent("voice", "00:00:01.000", "00:00:02.000", 0.5),
                              AudioEvent("music", "00:00:08.000", "00:00:07.000", 1.0, true)},  // end before start
                             10);
  const auto chains = Chains(arguments);
  ASSERT_EQ(chains.size(), 6u);
  EXPECT_EQ(chains[0], "[0:a]atrim=0:3.000,adelay=2000|2000,apad,atrim=0:10.000,asetpts=PTS-STARTPTS[a0]");
  EXPECT_EQ(chains[1], "[0:a]atrim=0:3.000,adelay=5000|5000,apad,atrim=0:10.000,asetpts=PTS-STARTPTS[a1]");
  EXPECT_EQ(chains[2], "[0:a]atrim=0:3.000,adelay=8000|8000,apad,atrim=0:10.000,asetpts=PTS-STARTPTS[a2]");
  EXPECT_EQ(chains[3], "[1:a]atrim=0:1.000,volume=0.50,adelay=1000|1000,apad,atrim=0:10.000,asetpts=PTS-STARTPTS[a3]");
  // A looped clip whose end is not after its start is not repeated.
  EXPECT_EQ(chains[4], "[0:a]adelay=8000|8000,apad,atrim=0:10.000,asetpts=PTS-STARTPTS[a4]");
  // Both music events read input 0, so only two "-i" flags appear.
  EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "-i"), 2);
}

TEST_F(AudioMakerTest, WithoutEventsWritesNothingAndRunsNothing) {
  ASSERT_TRUE(maker.GenerateAudio({}, records, 10, folder / "never/audio.flac"));
  // Neither the output's folder is created nor the fake started, which would have written
  // argumentsFile.
  EXPECT_FALSE(std::filesystem::exists(folder / "never"));
  EXPECT_FALSE(std::filesystem::exists(argumentsFile));
}

TEST_F(AudioMakerTest, ReportsBadResourcesBeforeRunningFFmpeg) {
  // This file is never written in SetUp, so its file check fails.
  models::Resource missingFile = AudioRecord("gone", "audio/gone.mp3");
  records.push_back(missingFile);
  struct Case {
    std::string id;
    std::string error;
  };
  const Case cases[] = {
      {"nobody", "audio resource not found in resources list: nobody"},
      {"photo", "audio resource file not found: photo, error: resource photo is not an audio resource"},
      {"gone", "audio resource file not found: gone, error: file not found: " + provider->resources() + "/audio/gone.mp3"},
  };
  for (const Case& c : cases) {
    auto mixed = maker.GenerateAudio({*AudioEvent(c.id, "00:00:00.000", "00:00:01.000").Audio}, records, 5,
                                     folder / "out/audio.flac");
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().Text(), c.error);
  }
  // None of the three cases reached ffmpeg.
  EXPECT_FALSE(std::filesystem::exists(argumentsFile));
}

TEST_F(AudioMakerTest, ReportsFFmpegAndSettingsFailures) {
  const auto event = *AudioEvent("music", "00:00:00.000", "00:00:01.000").Audio;
  // The replacement script prints "bad input" and exits 1. The error carries the exit status and
  // the output, including its newline.
  settings->settings->ffmpeg.executablePath = WriteFakeFFmpeg(folder.path(), argumentsFile, "echo bad input", 1);
  auto failed = maker.GenerateAudio({event}, records, 5, folder / "out/audio.flac");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "ffmpeg failed: exit status 1, output: bad input\n");

  // Once settings fail to load, the ffmpeg path cannot be looked up, and the error nests both
  // messages.
  settings->failure = Error("locked");
  failed = maker.GenerateAudio({event}, records, 5, folder / "out/audio.flac");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "failed to get ffmpeg path: failed to load app settings: locked");
}

TEST_F(AudioMakerTest, PrintsTheCommandAndOutputAsDebugLines) {
  ::testing::internal::CaptureStdout();
  Mix({AudioEvent("music", "00:00:00.000", "00:00:01.000")}, 1);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // The argument list is printed space-separated inside brackets, and the ffmpeg output is
  // followed by a blank line.
  EXPECT_NE(printed.find("DEBUG: ffmpeg command: [-i " + provider->resources() + "/audio/music.mp3 -filter_complex "),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find(" -y file:" + folder / "out/audio.flac" + "]\n"), std::string::npos);
  EXPECT_NE(printed.find("DEBUG: ffmpeg output: mixed\n\n"), std::string::npos);
}

// A 1 s tone played from 0.5 to 1.5 s is mixed into a 3 s track. The probed length should be about
// 3 s, because the padding and final trim fill the whole track.
TEST(AudioMakerRealTest, MixesAPlayableTrackWithFFmpeg) {
  ASSERT_FALSE(FindInPath("ffmpeg").empty()) << "this test needs ffmpeg (scripts/install-deps.sh installs it)";
  TempFolder folder;
  auto provider = std::make_shared<FakeSessionDirProvider>(folder / "session");
  const std::string tone = provider->resources() + "/audio/tone.wav";
  ASSERT_TRUE(RunProcess("ffmpeg", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-y", tone},
                         {.capture = OutputCapture::Combined, .timeout = std::nullopt}));
  AudioMaker maker(provider, std::make_shared<FakeAppSettingsRepository>());
  const std::string out = folder / "tmp/audio.flac";
  ::testing::internal::CaptureStdout();
  auto mixed = maker.GenerateAudio({*AudioEvent("tone", "00:00:00.500", "00:00:01.500", 0.5).Audio},
                                   {AudioRecord("tone", "audio/tone.wav")}, 3, out);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(mixed) << mixed.error().Text();
  auto probe = RunProcess("ffprobe", {"-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", out},
                          {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
  ASSERT_TRUE(probe);
  // A tenth of a second either way is accepted.
  EXPECT_NEAR(std::stod(probe->output), 3.0, 0.1);
}

}  // namespace
}  // namespace zelk::rendering_test
