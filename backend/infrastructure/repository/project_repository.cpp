/*
 * Stores a session's project as project.json in the folder its provider returns, each call
 * forwarded to a SessionDocument that asks for the path afresh, so the repository follows
 * whichever folder the provider reports at that moment. Load yields an empty optional when the
 * file is absent.
 */
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/infrastructure/repository/session_document.h"

namespace zelk::infrastructure::repository {
namespace {

using domain::models::ProjectData;

class ProjectRepositoryImpl final : public domain::repository::ProjectRepository {
 public:
  explicit ProjectRepositoryImpl(std::shared_ptr<domain::services::SessionDirProvider> provider)
      : document_(std::move(provider), "project.json", "project") {}
  Result<std::optional<ProjectData>> Load() override { return document_.Load(); }
  Status Save(const ProjectData& project) override { return document_.Save(project); }
  Result<int64_t> ModifiedAt() override { return document_.ModifiedAt(); }

 private:
  SessionDocument<ProjectData> document_;
};

}  // namespace

std::shared_ptr<domain::repository::ProjectRepository> NewProjectRepository(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider) {
  return std::make_shared<ProjectRepositoryImpl>(std::move(sessionDirProvider));
}

}  // namespace zelk::infrastructure::repository
