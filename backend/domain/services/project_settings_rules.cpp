/*
 * Validates project settings and normalizes them for storage. CheckProjectSettings runs video,
 * voices, render quality and captions in that order and returns the first failure as a
 * SettingsOutOfRange error whose details always carry field, value, minimum and maximum.
 * NormalizeProjectSettings clears values equal to their defaults, then drops any optional group
 * that has become equal to its empty default.
 */
#include "backend/domain/services/project_settings_rules.h"

#include <algorithm>

#include "backend/base/text.h"

namespace zelk::domain::services {
namespace {

// Two decimals for messages and details alike: 0.5 becomes "0.50".
std::string Number(double value) { return FormatFixed(value, 2); }

Status OutOfRange(const std::string& field, const std::string& value, const std::string& minimum,
                  const std::string& maximum, const std::string& text) {
  return Fail(codes::SettingsOutOfRange, field + " " + text,
              {{"field", field}, {"value", value}, {"minimum", minimum}, {"maximum", maximum}});
}

Status CheckScale(const std::string& label, const models::VoiceScale& scale, const std::optional<double>& value) {
  // An absent scale passes; bounds are inclusive, and a NaN fails both comparisons and is refused.
  if (!value || (*value >= scale.minimum && *value <= scale.maximum)) return Ok();
  return OutOfRange("voices." + label + "." + scale.name, Number(*value), Number(scale.minimum),
                    Number(scale.maximum),
                    "must lie between " + Number(scale.minimum) + " and " + Number(scale.maximum) + ", not " +
                        Number(*value));
}

Status CheckWhole(const std::string& field, int64_t value, int64_t minimum, int64_t maximum) {
  // Both bounds are inclusive: 0 and the maximum themselves pass.
  if (value >= minimum && value <= maximum) return Ok();
  return OutOfRange(field, std::to_string(value), std::to_string(minimum), std::to_string(maximum),
                    "must lie between " + std::to_string(minimum) + " and " + std::to_string(maximum) + ", not " +
                        std::to_string(value));
}

// A value that is not one of a few words or forms: no range to name.
Status NotAllowed(const std::string& field, const std::string& value, const std::string& expected) {
  // Minimum and maximum are left empty because a list of words has no range.
  return OutOfRange(field, value, "", "", "must be " + expected + ", not \"" + value + "\"");
}

Status CheckColour(const std::string& field, const std::string& value) {
  // Empty means no colour and passes; a value needs exactly six hex digits with no '#', so
  // "#ff0000" (seven characters) is refused.
  const bool hex = value.size() == 6 && std::all_of(value.begin(), value.end(), [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                   });
  if (value.empty() || hex) return Ok();
  return NotAllowed(field, value, "a colour of six hexadecimal digits (RRGGBB)");
}

Status CheckVideo(const models::VideoConfig& video) {
  for (const auto& [name, value] : {std::pair{"video.width", video.width}, std::pair{"video.height", video.height}}) {
    // Width is checked before height, and range before evenness: an in-range width of 1921 fails
    // only as odd.
    ZELK_TRY(CheckWhole(name, value, kMinimumFrameSide, kMaximumFrameSide));
    if (value % 2 != 0) return NotAllowed(name, std::to_string(value), "an even number of pixels");
  }
  return CheckWhole("video.fps", video.fps, kMinimumFps, kMaximumFps);
}

Status CheckCaptions(const models::CaptionSettings& captions) {
  ZELK_TRY(CheckColour("captions.highlight", captions.highlight));
  if (!captions.style) return Ok();
  const models::CaptionStyle& style = *captions.style;
  // A font size of 0 skips its range check, while a present outline width may be 0.
  if (style.fontSize != 0) {
    ZELK_TRY(CheckWhole("captions.style.fontSize", style.fontSize, kMinimumCaptionSize, kMaximumCaptionSize));
  }
  if (style.outlineWidth) {
    ZELK_TRY(CheckWhole("captions.style.outlineWidth", *style.outlineWidth, 0, kMaximumCaptionOutline));
  }
  ZELK_TRY(CheckColour("captions.style.fontColor", style.fontColor));
  ZELK_TRY(CheckColour("captions.style.outlineColor", style.outlineColor));
  ZELK_TRY(CheckColour("captions.style.backgroundColor", style.backgroundColor));
  const std::string& position = style.position;
  // Empty position passes, since normalization stores "bottom" as empty.
  if (!position.empty() && position != "bottom" && position != "middle" && position != "top") {
    return NotAllowed("captions.style.position", position, "bottom, middle or top");
  }
  return Ok();
}

}  // namespace

Status CheckVoices(const std::map<std::string, models::VoiceSettings>& voices) {
  for (const auto& [label, voice] : voices) {
    // A label of only blanks counts as missing.
    if (TrimSpace(label).empty()) {
      return Fail(codes::SettingsOutOfRange, "a voice needs the label of its speaker",
                  {{"field", "voices"}, {"value", label}, {"minimum", ""}, {"maximum", ""}});
    }
    if (voice.styleId < 0) {
      const std::string field = "voices." + label + ".styleId";
      // Only a lower bound applies, so the maximum detail stays empty.
      return OutOfRange(field, std::to_string(voice.styleId), "0", "", "must not be negative");
    }
    // The engine is judged by what models::EngineOf returns for the voice, while the refusal
    // quotes the stored voice.engine text.
    const std::string_view engine = models::EngineOf(voice);
    if (engine != models::kEngineVoicevox && engine != models::kEngineSpeechServer &&
        engine != models::kEngineBuiltin) {
      return NotAllowed("voices." + label + ".engine", voice.engine, "voicevox, speechServer or builtin");
    }
    // Every engine but voicevox needs a non-blank voice name.
    if (engine != models::kEngineVoicevox && TrimSpace(voice.voice).empty()) {
      return Fail(codes::SettingsOutOfRange, "a voice of the " + std::string(engine) + " engine needs its name",
                  {{"field", "voices." + label + ".voice"}, {"value", voice.voice}, {"minimum", ""}, {"maximum", ""}});
    }
    // Scales are checked in a fixed order; the first out of range is the one reported.
    ZELK_TRY(CheckScale(label, models::kSpeedScale, voice.speedScale));
    ZELK_TRY(CheckScale(label, models::kPitchScale, voice.pitchScale));
    ZELK_TRY(CheckScale(label, models::kIntonationScale, voice.intonationScale));
    ZELK_TRY(CheckScale(label, models::kVolumeScale, voice.volumeScale));
  }
  return Ok();
}

Status CheckProjectSettings(const models::ProjectSettingData& settings) {
  ZELK_TRY(CheckVideo(settings.video));
  ZELK_TRY(CheckVoices(settings.voices));
  if (settings.render) {
    const std::string& quality = settings.render->quality;
    if (!quality.empty() && quality != "draft" && quality != "standard" && quality != "high") {
      return NotAllowed("render.quality", quality, "draft, standard or high");
    }
  }
  // Captions are checked only when present; absent captions always pass.
  if (settings.captions) ZELK_TRY(CheckCaptions(*settings.captions));
  return Ok();
}

// Works on its own copy of the settings and returns it, leaving the caller's value untouched.
models::ProjectSettingData NormalizeProjectSettings(models::ProjectSettingData settings) {
  for (auto& [label, voice] : settings.voices) {
    // The voicevox engine is stored as empty text.
    if (voice.engine == models::kEngineVoicevox) voice.engine.clear();
  }
  if (settings.render) {
    models::RenderSettings& render = *settings.render;
    // Defaults are cleared before the whole-struct comparison, so a render holding only "standard"
    // quality and default subtitles is dropped entirely.
    if (render.quality == "standard") render.quality.clear();
    if (render.subtitles == models::SubtitleChoice{}) render.subtitles.reset();
    if (render == models::RenderSettings{}) settings.render.reset();
  }
  if (settings.captions) {
    models::CaptionSettings& captions = *settings.captions;
    if (captions.style) {
      // Position is cleared before comparing the style, so a style whose only setting is "bottom"
      // is removed, and then captions left otherwise default are dropped too.
      if (captions.style->position == "bottom") captions.style->position.clear();
      if (captions.style == models::CaptionStyle{}) captions.style.reset();
    }
    if (captions == models::CaptionSettings{}) settings.captions.reset();
  }
  return settings;
}

}  // namespace zelk::domain::services
