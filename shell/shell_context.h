#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backend/base/error.h"

namespace zelk::shell {

// A file-type filter of a dialog: display name and patterns ("*.jpg;*.png").
struct DialogFilter {
  std::string displayName;
  std::string pattern;
};

// What the application object asks of the shell that hosts it: the window and
// its native dialogs. The browser mode has no window and no native dialogs.
class ShellContext {
 public:
  virtual ~ShellContext() = default;
  // False when there is no window (the browser mode).
  virtual bool HasWindow() const { return true; }
  virtual Status MaximiseWindow() = 0;
  // Each dialog answers the chosen path(s), or empty when the user cancelled.
  virtual Result<std::vector<std::string>> OpenMultipleFilesDialog(const std::string& title,
                                                                   const std::vector<DialogFilter>& filters) = 0;
  virtual Result<std::string> OpenFileDialog(const std::string& title, const std::vector<DialogFilter>& filters) = 0;
  virtual Result<std::string> SaveFileDialog(const std::string& title, const std::string& defaultFileName,
                                             const std::vector<DialogFilter>& filters) = 0;
  // The menus the page keeps up to date (their labels in its language, what
  // is checked and what can be chosen), as JSON: {"menus": [{"id", "label",
  // "items": [{"command", "label", "shortcut", "enabled", "checked"} or
  // {"separator": true}]}]}. The menu "app" adds its items to the App menu.
  // Without a window there is no menu to update.
  virtual Status SetPageMenus(const std::string& menusJson) {
    (void)menusJson;
    return Ok();
  }
  // Shows a folder in the desktop's file manager.
  virtual Status OpenFolder(const std::string& folder) {
    (void)folder;
    return Fail("opening folders is not available here");
  }
};

// The shell context of the browser mode: maximising does nothing and every
// dialog answers that native dialogs are not available in the browser.
class BrowserShellContext final : public ShellContext {
 public:
  bool HasWindow() const override { return false; }
  Status MaximiseWindow() override { return Ok(); }
  Result<std::vector<std::string>> OpenMultipleFilesDialog(const std::string&, const std::vector<DialogFilter>&) override {
    return Fail(kNoDialogs);
  }
  Result<std::string> OpenFileDialog(const std::string&, const std::vector<DialogFilter>&) override {
    return Fail(kNoDialogs);
  }
  Result<std::string> SaveFileDialog(const std::string&, const std::string&, const std::vector<DialogFilter>&) override {
    return Fail(kNoDialogs);
  }

  static constexpr const char* kNoDialogs =
      "native dialogs are not available in the browser: upload files or type the path instead";
};

}  // namespace zelk::shell
