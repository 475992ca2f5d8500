#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/base/error.h"
#include "shell/shell_context.h"

namespace zelk {

// What the window's file dialogs say, in the interface language. The page
// sends them from its dictionaries whenever the language changes; until then
// titles are left to the toolkit and a filter is named by its patterns.
struct DialogTexts {
  std::string chooseResources;
  std::string supportedFiles;
  std::string imageFiles;
  std::string audioFiles;
  std::string videoFiles;
  std::string allFiles;
  std::string chooseOutput;
  std::string mp4Files;
  std::string chooseFrame;
  std::string pngFiles;
  std::string chooseExport;
  std::string chooseFFmpeg;
  std::string executables;
};

// Reads the page's object; members it lacks stay empty. Anything that is not
// an object of strings is refused.
[[nodiscard]] Result<DialogTexts> ParseDialogTexts(const std::string& json);

// A filter for files ending in one of `extensions` (".jpg"), named
// "<label> (*.jpg, *.png)".
[[nodiscard]] shell::DialogFilter FilterFor(const std::string& label, std::span<const std::string_view> extensions);

// The filters of the resource dialog: everything importable first, so that
// nothing importable is hidden, then pictures, sound, video clips, and all
// files.
[[nodiscard]] std::vector<shell::DialogFilter> ResourceFilters(const DialogTexts& texts);

}  // namespace zelk
