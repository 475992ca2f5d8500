#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk::domain::services {

struct PictureSize {
  int64_t width = 0;
  int64_t height = 0;
};

// Reads a picture's size from its header alone, recognising PNG and JPEG by
// their content. Errors: "failed to open image file: %w" and "failed to decode
// image config: %w".
[[nodiscard]] Result<PictureSize> ReadPictureSize(const std::string& path);

// The length of an audio file in milliseconds, measured by the ffprobe on the
// search path and truncated. Errors: "failed to execute ffprobe: %w" and
// "failed to parse duration: %w".
[[nodiscard]] Result<int64_t> ProbeAudioDurationMs(const std::string& path);

// The stretches of silence in a sound file (FFmpeg's silencedetect, with the
// ffmpeg on the search path): quieter than -35 dB for at least 120 ms, as
// [start, end) in milliseconds.
[[nodiscard]] Result<std::vector<std::pair<int64_t, int64_t>>> FindSilences(const std::string& path);

// The number of channels of a file's first sound stream (0 when it has none),
// measured by the ffprobe on the search path; `clip` opens it as a video clip.
[[nodiscard]] Result<int64_t> ProbeSoundChannels(const std::string& path, bool clip);

}  // namespace zelk::domain::services
