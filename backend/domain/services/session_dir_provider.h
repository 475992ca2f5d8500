#pragma once

#include <memory>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/services/user_data_directory_provider.h"

namespace zelk::domain::services {

// Where the current session's folder and its resources folder are.
class SessionDirProvider {
 public:
  virtual ~SessionDirProvider() = default;
  // The session folder, ending with the platform separator.
  [[nodiscard]] virtual Result<std::string> GetSessionFolderPath() = 0;
  // The session's resources folder, without a trailing separator.
  [[nodiscard]] virtual Result<std::string> GetResourcesDir() = 0;
};

class SessionDirProviderImpl final : public SessionDirProvider {
 public:
  SessionDirProviderImpl(std::shared_ptr<UserDataDirectoryProvider> userDataProvider,
                         std::shared_ptr<const models::SessionData> sessionData)
      : userDataProvider_(std::move(userDataProvider)), sessionData_(std::move(sessionData)) {}
  Result<std::string> GetSessionFolderPath() override;
  Result<std::string> GetResourcesDir() override;

 private:
  std::shared_ptr<UserDataDirectoryProvider> userDataProvider_;
  std::shared_ptr<const models::SessionData> sessionData_;
};

std::shared_ptr<SessionDirProvider> NewSessionDirProvider(
    std::shared_ptr<UserDataDirectoryProvider> userDataProvider,
    std::shared_ptr<const models::SessionData> sessionData);

}  // namespace zelk::domain::services
