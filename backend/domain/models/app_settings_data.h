#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelk::domain::models {

// The language model: its key and, optionally, which provider, model and
// server. An empty optional member means its default (Anthropic, the model
// zelk uses by default, Anthropic's address) and is left out of the file.
struct ModelConfig {
  std::string apiKey;    // plain in memory, encrypted in the file
  std::string provider;  // "" (Anthropic) or "openai-compatible"
  std::string model;     // "" for the default model
  std::string baseUrl;   // "" for Anthropic's address
  friend bool operator==(const ModelConfig&, const ModelConfig&) = default;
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

// An OpenAI-compatible speech server: its address (".../v1"), an optional
// key (plain in memory, encrypted in the file) and an optional model name.
struct SpeechServerConfig {
  std::string baseUrl;
  std::string apiKey;
  std::string model;
  friend bool operator==(const SpeechServerConfig&, const SpeechServerConfig&) = default;
};

// app-settings.json
struct AppSettingsData {
  std::string language;
  std::string theme;
  ModelConfig claude;
  FFmpegConfig ffmpeg;
  VoiceVoxConfig voicevox;
  // Left out of the file while no speech server is set.
  std::optional<SpeechServerConfig> speechServer;
  // After a generation, when the new timeline's checks find errors, the
  // model is asked once to fix them; on while left out of the file.
  std::optional<bool> reviewAfterGenerating;
  // How long one answer of the model may take, in seconds, before it is given
  // up (kDefaultGenerationTimeLimit while left out of the file).
  std::optional<int64_t> generationTimeLimit;
  friend bool operator==(const AppSettingsData&, const AppSettingsData&) = default;
};

inline constexpr int64_t kDefaultGenerationTimeLimit = 600;

// The settings written at first start and answered when no file exists.
AppSettingsData DefaultAppSettings();

}  // namespace zelk::domain::models
