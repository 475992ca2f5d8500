#include "backend/domain/infrastructure/repository/session_documents_repositories.h"

#include "backend/infrastructure/repository/document_repositories.h"

namespace zelk::infrastructure::repository {
namespace {

class SessionDocumentsRepositoriesFactoryImpl final : public domain::repository::SessionDocumentsRepositoriesFactory {
 public:
  explicit SessionDocumentsRepositoriesFactoryImpl(
      std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider)
      : userDataProvider_(std::move(userDataProvider)) {}

  domain::repository::SessionDocumentsRepositories Open(const domain::models::SessionData& session) override {
    return NewSessionDocumentsRepositories(domain::services::NewSessionDirProvider(
        userDataProvider_, std::make_shared<domain::models::SessionData>(session)));
  }

 private:
  std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider_;
};

}  // namespace

domain::repository::SessionDocumentsRepositories NewSessionDocumentsRepositories(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider) {
  return {.folder = sessionDirProvider,
          .project = NewProjectRepository(sessionDirProvider),
          .resources = NewResourcesRepository(sessionDirProvider),
          .settings = NewProjectSettingsRepository(sessionDirProvider),
          .timeline = NewTimelineRepository(sessionDirProvider)};
}

std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> NewSessionDocumentsRepositoriesFactory(
    std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider) {
  return std::make_shared<SessionDocumentsRepositoriesFactoryImpl>(std::move(userDataProvider));
}

}  // namespace zelk::infrastructure::repository
