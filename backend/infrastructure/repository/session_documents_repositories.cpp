/*
 * Builds the set of document repositories for one session, either from a session record resolved
 * against the user data folder or from a folder path given directly. Both routes end in
 * NewSessionDocumentsRepositories, which hands one folder provider to all four repositories and
 * also exposes that provider.
 */
#include "backend/domain/ports/session_documents_repositories.h"

#include "backend/base/paths.h"
#include "backend/infrastructure/repository/document_repositories.h"

namespace zelk::infrastructure::repository {
namespace {

// A session folder given by its path.
class FixedSessionFolder final : public domain::services::SessionDirProvider {
 public:
  // The path is kept with a trailing slash, so "/data/s1" and "/data/s1/" give the same folder.
  explicit FixedSessionFolder(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty() || folder_.back() != '/') folder_.push_back('/');
  }
  Result<std::string> GetSessionFolderPath() override { return folder_; }
  Result<std::string> GetResourcesDir() override { return JoinPath(folder_, "resources"); }

 private:
  std::string folder_;
};

class SessionDocumentsRepositoriesFactoryImpl final
    : public domain::repository::SessionDocumentsRepositoriesFactory {
 public:
  explicit SessionDocumentsRepositoriesFactoryImpl(
      std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider)
      : userDataProvider_(std::move(userDataProvider)) {}

  domain::repository::SessionDocumentsRepositories Open(
      const domain::models::SessionData& session) override {
    // The session is copied into a new shared object, so the provider does not depend on the
    // caller's SessionData outliving the call.
    return NewSessionDocumentsRepositories(domain::services::NewSessionDirProvider(
        userDataProvider_, std::make_shared<domain::models::SessionData>(session)));
  }

  domain::repository::SessionDocumentsRepositories OpenFolder(const std::string& folder) override {
    return NewSessionDocumentsRepositories(std::make_shared<FixedSessionFolder>(folder));
  }

 private:
  std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider_;
};

}  // namespace

domain::repository::SessionDocumentsRepositories NewSessionDocumentsRepositories(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider) {
  // Every repository gets the same provider, so all four read and write in one folder.
  return {.folder = sessionDirProvider,
          .project = NewProjectRepository(sessionDirProvider),
          .resources = NewResourcesRepository(sessionDirProvider),
          .settings = NewProjectSettingsRepository(sessionDirProvider),
          .timeline = NewTimelineRepository(sessionDirProvider)};
}

std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory>
NewSessionDocumentsRepositoriesFactory(
    std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider) {
  return std::make_shared<SessionDocumentsRepositoriesFactoryImpl>(std::move(userDataProvider));
}

}  // namespace zelk::infrastructure::repository
