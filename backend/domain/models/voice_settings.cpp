/*
 * Reads an empty engine name as VOICEVOX, and compares two voices by engine, then by the one field
 * that engine chooses a voice with, then by each scale.
 */
#include "backend/domain/models/voice_settings.h"

namespace zelk::domain::models {

std::string_view EngineOf(const VoiceSettings& voice) {
  return voice.engine.empty() ? kEngineVoicevox : std::string_view(voice.engine);
}

bool SameVoice(const VoiceSettings& a, const VoiceSettings& b) {
  const auto same = [](const std::optional<double>& x, const std::optional<double>& y, const VoiceScale& scale) {
    // A missing scale counts as its default, so an unset speedScale equals an explicit 1.0.
    return x.value_or(scale.fallback) == y.value_or(scale.fallback);
  };
  if (EngineOf(a) != EngineOf(b)) return false;
  // VOICEVOX voices compare only by styleId and other engines only by name, so two VOICEVOX voices
  // with different names but one style id are the same.
  const bool sameVoice = EngineOf(a) == kEngineVoicevox ? a.styleId == b.styleId : a.voice == b.voice;
  return sameVoice && same(a.speedScale, b.speedScale, kSpeedScale) &&
         same(a.pitchScale, b.pitchScale, kPitchScale) &&
         same(a.intonationScale, b.intonationScale, kIntonationScale) &&
         same(a.volumeScale, b.volumeScale, kVolumeScale);
}

}  // namespace zelk::domain::models
