#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::domain::models {

// The engines a speaker label can speak with. A label without an engine
// speaks with the VOICEVOX engine, as every label did before there was a
// choice.
inline constexpr std::string_view kEngineVoicevox = "voicevox";
inline constexpr std::string_view kEngineSpeechServer = "speechServer";
inline constexpr std::string_view kEngineBuiltin = "builtin";

// The voice of one speaker label: the engine, its voice (a VOICEVOX style by
// its id, a speech server's voice or a built-in voice by its name) and the
// scales. A scale left out keeps the engine's default (speed 1, pitch 0,
// intonation 1, volume 1).
struct VoiceSettings {
  int64_t styleId = 0;
  // Empty for VOICEVOX.
  std::string engine;
  // The voice's name for the other engines ("alloy", "en-us").
  std::string voice;
  std::optional<double> speedScale;
  std::optional<double> pitchScale;
  std::optional<double> intonationScale;
  std::optional<double> volumeScale;
  friend bool operator==(const VoiceSettings&, const VoiceSettings&) = default;
};

// The engine's defaults of the scales and the ranges it accepts.
struct VoiceScale {
  const char* name;
  double fallback;
  double minimum;
  double maximum;
};
inline constexpr VoiceScale kSpeedScale{"speedScale", 1.0, 0.5, 2.0};
inline constexpr VoiceScale kPitchScale{"pitchScale", 0.0, -0.15, 0.15};
inline constexpr VoiceScale kIntonationScale{"intonationScale", 1.0, 0.0, 2.0};
inline constexpr VoiceScale kVolumeScale{"volumeScale", 1.0, 0.0, 2.0};

// The engine of a voice, "voicevox" when none is named.
std::string_view EngineOf(const VoiceSettings& voice);

// True when both voices sound the same: the same style, and each scale the
// same once a missing one is read as the engine's default.
bool SameVoice(const VoiceSettings& a, const VoiceSettings& b);

}  // namespace zelk::domain::models
