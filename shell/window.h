#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backend/base/error.h"
#include "shell/shell_context.h"

namespace zelk::shell {

// What the desktop window calls back into the application.
struct WindowHooks {
  // The window exists; the page is not loaded yet.
  std::function<void(std::shared_ptr<ShellContext>)> startup;
  // The page has loaded.
  std::function<void()> domReady;
  // The two menu items.
  std::function<void()> applicationSettings;
  std::function<void()> projectSettings;
  // An item of the menus the page supplies (ShellContext::SetPageMenus).
  std::function<void(const std::string& command)> menuCommand;
};

// True when a display can be opened.
bool DisplayAvailable();

// Opens the window (title "zelk", 1024×768, maximised) with the page at `url`
// and runs until it is closed.
[[nodiscard]] Status RunWindow(const std::string& url, WindowHooks hooks);

}  // namespace zelk::shell
