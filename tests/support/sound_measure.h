#pragma once

// Sound made and measured the way a listener would notice it: tones made by
// FFmpeg, levels with its volumedetect, lengths with ffprobe. Both programs
// must be installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "backend/base/process.h"

namespace zelk::testing {

// Writes a sine tone of `amplitude` (1 is full scale) as a WAV file.
inline ::testing::AssertionResult WriteTone(const std::string& path, double seconds, double amplitude,
                                            int frequency = 440) {
  const std::string source = "aevalsrc=" + std::to_string(amplitude) + "*sin(2*PI*" + std::to_string(frequency) +
                             "*t):s=44100:d=" + std::to_string(seconds);
  auto made = RunProcess("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", source, "-y", path},
                         {.capture = OutputCapture::Combined, .timeout = std::nullopt});
  if (!made) return ::testing::AssertionFailure() << "cannot make " << path << ": " << made.error().Text();
  return ::testing::AssertionSuccess();
}

struct Loudness {
  double mean = -200;  // dBFS; -200 stands for digital silence
  double max = -200;
};

// The level of a file's sound between `start` and `start + length` seconds.
inline Loudness Measure(const std::string& file, double start, double length) {
  auto run = RunProcess("ffmpeg",
                        {"-hide_banner", "-nostats", "-ss", std::to_string(start), "-t", std::to_string(length), "-i",
                         file, "-vn", "-af", "volumedetect", "-f", "null", "-"},
                        {.capture = OutputCapture::Combined, .timeout = std::nullopt});
  EXPECT_TRUE(run) << (run ? "" : run.error().Text());
  if (!run) return {};
  Loudness level;
  const auto read = [&](const char* name, double& out) {
    const std::regex pattern(std::string(name) + ": (-?[0-9.]+|-inf) dB");
    std::smatch match;
    if (std::regex_search(run->output, match, pattern) && match[1] != "-inf") {
      out = std::strtod(match[1].str().c_str(), nullptr);
    }
  };
  read("mean_volume", level.mean);
  read("max_volume", level.max);
  return level;
}

// The length of a file, or with `stream` ("a", "v") of its first such stream.
inline double Duration(const std::string& file, const std::string& stream = "") {
  std::vector<std::string> arguments = {"-v", "error"};
  if (!stream.empty()) arguments.insert(arguments.end(), {"-select_streams", stream + ":0"});
  arguments.insert(arguments.end(),
                   {"-show_entries", stream.empty() ? "format=duration" : "stream=duration", "-of", "csv=p=0", file});
  auto probe = RunProcess("ffprobe", arguments, {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
  EXPECT_TRUE(probe);
  return probe ? std::strtod(probe->output.c_str(), nullptr) : -1;
}

}  // namespace zelk::testing
