#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelk::domain::models {

struct ClaudeConfig {
  std::string apiKey;  // plain in memory, encrypted in the file
  friend bool operator==(const ClaudeConfig&, const ClaudeConfig&) = default;
};

struct FFmpegConfig {
  std::string executablePath;
  // Frames reach FFmpeg through PNG files in the temporary folder instead of
  // a pipe (slower, and the folder grows with the video); left out of the
  // stored file while unset.
  std::optional<bool> frameFiles;
  friend bool operator==(const FFmpegConfig&, const FFmpegConfig&) = default;
};

struct VoiceVoxConfig {
  std::string host;
  int64_t port = 0;
  friend bool operator==(const VoiceVoxConfig&, const VoiceVoxConfig&) = default;
};

// app-settings.json
struct AppSettingsData {
  std::string language;
  std::string theme;
  ClaudeConfig claude;
  FFmpegConfig ffmpeg;
  VoiceVoxConfig voicevox;
  friend bool operator==(const AppSettingsData&, const AppSettingsData&) = default;
};

// The settings written at first start and answered when no file exists.
AppSettingsData DefaultAppSettings();

}  // namespace zelk::domain::models
