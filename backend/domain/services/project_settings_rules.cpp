#include "backend/domain/services/project_settings_rules.h"

#include "backend/base/text.h"

namespace zelk::domain::services {
namespace {

std::string Number(double value) { return FormatFixed(value, 2); }

Status CheckScale(const std::string& label, const models::VoiceScale& scale, const std::optional<double>& value) {
  if (!value || (*value >= scale.minimum && *value <= scale.maximum)) return Ok();
  const std::string field = "voices." + label + "." + scale.name;
  return Fail(codes::SettingsOutOfRange,
              field + " must lie between " + Number(scale.minimum) + " and " + Number(scale.maximum) + ", not " +
                  Number(*value),
              {{"field", field},
               {"value", Number(*value)},
               {"minimum", Number(scale.minimum)},
               {"maximum", Number(scale.maximum)}});
}

}  // namespace

Status CheckProjectSettings(const models::ProjectSettingData& settings) {
  for (const auto& [label, voice] : settings.voices) {
    if (TrimSpace(label).empty()) {
      return Fail(codes::SettingsOutOfRange, "a voice needs the label of its speaker",
                  {{"field", "voices"}, {"value", label}, {"minimum", ""}, {"maximum", ""}});
    }
    if (voice.styleId < 0) {
      const std::string field = "voices." + label + ".styleId";
      return Fail(codes::SettingsOutOfRange, field + " must not be negative",
                  {{"field", field}, {"value", std::to_string(voice.styleId)}, {"minimum", "0"}, {"maximum", ""}});
    }
    ZELK_TRY(CheckScale(label, models::kSpeedScale, voice.speedScale));
    ZELK_TRY(CheckScale(label, models::kPitchScale, voice.pitchScale));
    ZELK_TRY(CheckScale(label, models::kIntonationScale, voice.intonationScale));
    ZELK_TRY(CheckScale(label, models::kVolumeScale, voice.volumeScale));
  }
  return Ok();
}

}  // namespace zelk::domain::services
