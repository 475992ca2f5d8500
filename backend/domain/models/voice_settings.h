#pragma once

#include <cstdint>
#include <optional>

namespace zelk::domain::models {

// The voice of one speaker label: a style of the speech engine and the four
// scales of its audio query. A scale left out keeps the engine's default
// (speed 1, pitch 0, intonation 1, volume 1).
struct VoiceSettings {
  int64_t styleId = 0;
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

// True when both voices sound the same: the same style, and each scale the
// same once a missing one is read as the engine's default.
bool SameVoice(const VoiceSettings& a, const VoiceSettings& b);

}  // namespace zelk::domain::models
