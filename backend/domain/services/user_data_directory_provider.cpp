/*
 * Finds the per-user data folder from environment values and builds the application's paths
 * beneath it. ComputeUserDataFolder applies the rules to the values it is given. PerUserDataFolder
 * feeds it the process environment once and keeps the result. Each path method of the provider
 * extends the one before it: data folder, application folder, sessions, then one session.
 */
#include "backend/domain/services/user_data_directory_provider.h"

#include <cstdlib>
#include <string_view>

#include "backend/base/file.h"
#include "backend/base/paths.h"

namespace zelk::domain::services {

std::string ComputeUserDataFolder(const char* xdg_data_home, const char* local_app_data, const char* user_profile,
                                  const char* home) {
  // Only a leading '/' counts as absolute, and an empty value does not.
  const auto is_absolute = [](std::string_view path) { return !path.empty() && path.front() == '/'; };
  if (xdg_data_home && *xdg_data_home) {
    std::string value = xdg_data_home;
    constexpr std::string_view kProfile = "%USERPROFILE%";
    // Only a leading "%USERPROFILE%" is replaced, by USERPROFILE, else HOME, else nothing; with
    // USERPROFILE "/home/u", "%USERPROFILE%/data" becomes "/home/u/data".
    if (value.rfind(kProfile, 0) == 0) {
      std::string profile = user_profile && *user_profile ? user_profile : (home ? home : "");
      value = profile + value.substr(kProfile.size());
    }
    // A value that is still not absolute is ignored, and the next rule is tried.
    if (is_absolute(value)) return CleanPath(value);
  }
  if (local_app_data && is_absolute(local_app_data)) return CleanPath(local_app_data);
  // An empty or unset HOME falls back to "/tmp/.local/share".
  std::string base = home && *home ? home : "/tmp";
  return JoinPath(base, ".local/share");
}

const std::string& PerUserDataFolder() {
  // A function-local static is initialised once, even across threads, so later changes to the
  // environment are never seen.
  static const std::string folder = ComputeUserDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("LOCALAPPDATA"),
                                                          std::getenv("USERPROFILE"), std::getenv("HOME"));
  return folder;
}

Result<std::string> UserDataDirectoryProvider::GetApplicationPath() {
  auto userData = GetUserDataPath();
  if (!userData) return userData;
  std::string application = JoinPath(*userData, "zelk");
  // Everything below is zelk's own: no link planted there is followed.
  KeepLinksOutOf(application);
  return application;
}

Result<std::string> UserDataDirectoryProvider::GetSessionsPath() {
  auto application = GetApplicationPath();
  if (!application) return application;
  return JoinPath(*application, "sessions");
}

Result<std::string> UserDataDirectoryProvider::GetTrashPath() {
  auto application = GetApplicationPath();
  if (!application) return application;
  return JoinPath(*application, "trash");
}

Result<std::string> UserDataDirectoryProvider::GetSessionPath(const std::string& sessionId) {
  auto sessions = GetSessionsPath();
  if (!sessions) return sessions;
  // The id is joined exactly as given.
  return JoinPath(*sessions, sessionId);
}

Result<std::string> UserDataDirectoryProviderImpl::GetUserDataPath() { return PerUserDataFolder(); }

std::shared_ptr<UserDataDirectoryProvider> NewUserDataDirectoryProvider() {
  return std::make_shared<UserDataDirectoryProviderImpl>();
}

}  // namespace zelk::domain::services
