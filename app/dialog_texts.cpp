/*
 * Reads the dialog wording the page sends and builds the resource dialog's file filters from the
 * render module's extension lists. ParseDialogTexts fills a DialogTexts. FilterFor turns a label
 * and a set of extensions into a shown name and a semicolon-separated pattern, and ResourceFilters
 * uses it for each filter.
 */
#include "app/dialog_texts.h"

#include <nlohmann/json.hpp>

#include "backend/render/resource_manager.h"

namespace zelk {

Result<DialogTexts> ParseDialogTexts(const std::string& json) {
  // Parsing without exceptions gives a discarded value on bad text, which fails the object check.
  // Names are matched through the table below; unknown names are ignored, and a single non-string
  // value refuses the whole object.
  const auto value = nlohmann::json::parse(json, nullptr, false);
  if (!value.is_object()) return Fail("the dialog texts must be an object");
  DialogTexts texts;
  const std::pair<const char*, std::string*> members[] = {
      {"chooseResources", &texts.chooseResources}, {"supportedFiles", &texts.supportedFiles},
      {"imageFiles", &texts.imageFiles},           {"audioFiles", &texts.audioFiles},
      {"videoFiles", &texts.videoFiles},           {"allFiles", &texts.allFiles},
      {"chooseOutput", &texts.chooseOutput},       {"mp4Files", &texts.mp4Files},
      {"chooseFrame", &texts.chooseFrame},         {"pngFiles", &texts.pngFiles},
      {"chooseFFmpeg", &texts.chooseFFmpeg},       {"executables", &texts.executables},
      {"chooseExport", &texts.chooseExport},
  };
  for (const auto& [name, member] : members) {
    const auto found = value.find(name);
    if (found == value.end()) continue;
    if (!found->is_string())
      return Fail(std::string("the dialog text \"") + name + "\" must be a string");
    *member = found->get<std::string>();
  }
  return texts;
}

shell::DialogFilter FilterFor(const std::string& label,
                              std::span<const std::string_view> extensions) {
  std::string shown;
  std::string pattern;
  for (std::string_view extension : extensions) {
    shown += (shown.empty() ? "*" : ", *") + std::string(extension);
    pattern += (pattern.empty() ? "*" : ";*") + std::string(extension);
  }
  // For example, label Pictures with .jpg and .png gives Pictures (*.jpg, *.png) and the pattern
  // *.jpg;*.png, while an empty label shows the patterns alone.
  return {label.empty() ? shown : label + " (" + shown + ")", pattern};
}

std::vector<shell::DialogFilter> ResourceFilters(const DialogTexts& texts) {
  using render::kAudioExtensions;
  using render::kImageExtensions;
  using render::kVideoExtensions;
  std::vector<std::string_view> importable(kImageExtensions.begin(), kImageExtensions.end());
  importable.insert(importable.end(), kAudioExtensions.begin(), kAudioExtensions.end());
  importable.insert(importable.end(), kVideoExtensions.begin(), kVideoExtensions.end());
  return {FilterFor(texts.supportedFiles, importable),
          FilterFor(texts.imageFiles, kImageExtensions),
          FilterFor(texts.audioFiles, kAudioExtensions),
          FilterFor(texts.videoFiles, kVideoExtensions),
          {texts.allFiles.empty() ? "*" : texts.allFiles + " (*)", "*"}};
}

}  // namespace zelk
