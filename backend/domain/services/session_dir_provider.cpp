/*
 * Resolves the current session's folder from the user data provider by the session's uuid, ending
 * it with '/' when it lacks one, and builds the resources folder by joining "resources" onto that
 * path. GetResourcesDir relies on GetSessionFolderPath and returns its error unchanged.
 */
#include "backend/domain/services/session_dir_provider.h"

#include "backend/base/paths.h"

namespace zelk::domain::services {

Result<std::string> SessionDirProviderImpl::GetSessionFolderPath() {
  std::string folder = ZELK_TRY_WRAP(userDataProvider_->GetSessionPath(sessionData_->uuid),
                                     "failed to get user data path");
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

Result<std::string> SessionDirProviderImpl::GetResourcesDir() {
  auto folder = GetSessionFolderPath();
  if (!folder) return folder;
  return JoinPath(*folder, "resources");
}

std::shared_ptr<SessionDirProvider> NewSessionDirProvider(std::shared_ptr<UserDataDirectoryProvider> userDataProvider,
                                                          std::shared_ptr<const models::SessionData> sessionData) {
  return std::make_shared<SessionDirProviderImpl>(std::move(userDataProvider), std::move(sessionData));
}

}  // namespace zelk::domain::services
