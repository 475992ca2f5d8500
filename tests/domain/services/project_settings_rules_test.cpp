/*
 * Checks validation and normalisation of project settings. For a refused value,
 * CheckProjectSettings must give a failed Status with code "settings.out_of_range" and a "field"
 * value naming the setting's dotted path. Accepted values must give success.
 * NormalizeProjectSettings must drop every value equal to its default, so normalised settings
 * compare equal to ones that never set it.
 */
#include <gtest/gtest.h>

#include "backend/domain/services/project_settings_rules.h"

namespace zelk::domain::services {
namespace {

using models::CaptionSettings;
using models::CaptionStyle;
using models::ProjectSettingData;
using models::RenderSettings;
using models::SubtitleChoice;

// Base for every case: 1080 by 1920 at 30 frames per second, with no render or caption block. The
// table expects this to pass.
ProjectSettingData Vertical() { return {.video = {1080, 1920, 30}}; }

ProjectSettingData WithStyle(CaptionStyle style) {
  ProjectSettingData settings = Vertical();
  // Speech captions are switched on, so the style is the only part each case varies.
  settings.captions = CaptionSettings{.speech = true, .style = style};
  return settings;
}

// Scans the error's named values for "field" and returns its text. An empty result means there is
// no such value, which never matches a real expected field. std::get throws if "field" holds a
// non-string alternative.
std::string FieldOf(const Status& status) {
  for (const auto& value : status.error().Values()) {
    if (value.name == "field") return std::get<std::string>(value.value);
  }
  return "";
}

TEST(ProjectSettingsRulesTest, AFormatOrCaptionStyleOutOfRangeIsRefusedNamingItsField) {
  struct Case {
    const char* what;
    ProjectSettingData settings;
    const char* field;  // empty: accepted
  };
  ProjectSettingData odd = Vertical();
  odd.video.width = 1081;
  ProjectSettingData huge = Vertical();
  huge.video.height = 8000;
  ProjectSettingData still = Vertical();
  still.video.fps = 0;
  ProjectSettingData unknownQuality = Vertical();
  unknownQuality.render = RenderSettings{.quality = "ultra"};
  ProjectSettingData high = Vertical();
  high.render = RenderSettings{.quality = "high", .subtitles = SubtitleChoice{.srt = true}};
  ProjectSettingData badHighlight = Vertical();
  // The highlight must be given without a leading '#'; with one, the field is refused.
  badHighlight.captions = CaptionSettings{.speech = true, .highlight = "#FFD400"};
  const Case cases[] = {
      {"every format preset and a free size", Vertical(), ""},
      {"an odd width", odd, "video.width"},
      {"a height beyond 7680", huge, "video.height"},
      {"no frames", still, "video.fps"},
      {"an unknown quality", unknownQuality, "render.quality"},
      {"high quality with a subtitle file", high, ""},
      {"a highlight with a number sign", badHighlight, "captions.highlight"},
      {"a caption size of 0 (automatic)", WithStyle({.fontSize = 0}), ""},
      {"a caption size too small", WithStyle({.fontSize = 7}), "captions.style.fontSize"},
      {"a caption size too large", WithStyle({.fontSize = 401}), "captions.style.fontSize"},
      {"an outline too wide", WithStyle({.outlineWidth = 41}), "captions.style.outlineWidth"},
      {"no outline", WithStyle({.outlineWidth = 0}), ""},
      {"a text colour of five digits", WithStyle({.fontColor = "FFFFF"}), "captions.style.fontColor"},
      {"a box colour that is not hexadecimal", WithStyle({.backgroundColor = "black!"}),
       "captions.style.backgroundColor"},
      {"a position beside the frame", WithStyle({.position = "left"}), "captions.style.position"},
      {"a caption at the top", WithStyle({.fontColor = "ffee00", .position = "top"}), ""},
  };
  for (const Case& c : cases) {
    const Status checked = CheckProjectSettings(c.settings);
    // Accepted cases print the error text on failure, so a wrongly refused setting shows the
    // reason.
    if (std::string(c.field).empty()) {
      EXPECT_TRUE(checked) << c.what << ": " << checked.error().Text();
      continue;
    }
    // ASSERT ends the whole test at the first wrongly accepted case, since the lines below read
    // error() from the Status.
    ASSERT_FALSE(checked) << c.what;
    EXPECT_EQ(checked.error().Code(), "settings.out_of_range") << c.what;
    EXPECT_EQ(FieldOf(checked), c.field) << c.what;
  }
}

TEST(ProjectSettingsRulesTest, DefaultsAreLeftOutSoThatChoosingThemAgainKeepsTheFile) {
  ProjectSettingData settings = Vertical();
  // Quality "standard", an empty subtitle choice and position "bottom" are all defaults.
  // Normalising therefore removes both blocks and leaves exactly Vertical().
  settings.render = RenderSettings{.quality = "standard", .subtitles = SubtitleChoice{}};
  settings.captions = CaptionSettings{.style = CaptionStyle{.position = "bottom"}};
  EXPECT_EQ(NormalizeProjectSettings(settings), Vertical());
  // What differs from the defaults stays.
  settings.render->subtitles = SubtitleChoice{.vtt = true};
  settings.captions->style->position = "top";
  const ProjectSettingData kept = NormalizeProjectSettings(settings);
  // The render block survives because of its non-default subtitles, but its default quality is
  // still cleared to "".
  EXPECT_EQ(kept.render, (RenderSettings{.quality = "", .subtitles = SubtitleChoice{.vtt = true}}));
  // Likewise only the non-default position remains in the kept style.
  EXPECT_EQ(kept.captions->style, (CaptionStyle{.position = "top"}));
}

}  // namespace
}  // namespace zelk::domain::services
