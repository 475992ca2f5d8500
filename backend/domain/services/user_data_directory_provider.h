#pragma once

#include <memory>
#include <string>

#include "backend/base/error.h"

namespace zelk::domain::services {

// Where the per-user data folder is.
class UserDataDirectoryProvider {
 public:
  virtual ~UserDataDirectoryProvider() = default;
  [[nodiscard]] virtual Result<std::string> GetUserDataPath() = 0;

  // The application's folder in it ("<data>/zelk"), the folder of the
  // sessions, the trash beside it, and the folder of one session
  // ("<data>/zelk/sessions/<id>", no trailing separator). The only place
  // these paths are put together; each fails as GetUserDataPath does.
  [[nodiscard]] Result<std::string> GetApplicationPath();
  [[nodiscard]] Result<std::string> GetSessionsPath();
  [[nodiscard]] Result<std::string> GetTrashPath();
  [[nodiscard]] Result<std::string> GetSessionPath(const std::string& sessionId);
};

// The per-user data folder fixed once at process start. Never fails.
class UserDataDirectoryProviderImpl final : public UserDataDirectoryProvider {
 public:
  Result<std::string> GetUserDataPath() override;
};

std::shared_ptr<UserDataDirectoryProvider> NewUserDataDirectoryProvider();

// The per-user data folder by the platform's rules; computed on first use and
// then fixed for the life of the process.
const std::string& PerUserDataFolder();

// The same rules applied to given values (for tests): XDG_DATA_HOME after the
// "%USERPROFILE%" expansion when absolute, else LOCALAPPDATA when absolute,
// else HOME/.local/share.
std::string ComputeUserDataFolder(const char* xdg_data_home, const char* local_app_data,
                                  const char* user_profile, const char* home);

}  // namespace zelk::domain::services
