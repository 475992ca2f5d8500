/*
 * Stores a session's project settings as project-settings.json in the provider's session folder;
 * every method forwards to one SessionDocument, whose error messages name the document "project
 * settings".
 */
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/infrastructure/repository/session_document.h"

namespace zelk::infrastructure::repository {
namespace {

using domain::models::ProjectSettingData;

class ProjectSettingsRepositoryImpl final : public domain::repository::ProjectSettingsRepository {
 public:
  explicit ProjectSettingsRepositoryImpl(std::shared_ptr<domain::services::SessionDirProvider> provider)
      : document_(std::move(provider), "project-settings.json", "project settings") {}
  Result<std::optional<ProjectSettingData>> Load() override { return document_.Load(); }
  // Returns the file's text without decoding it, so malformed JSON does not fail here; a missing
  // file gives an empty string.
  Result<std::string> LoadPlain() override { return document_.LoadPlain(); }
  Status Save(const ProjectSettingData& settings) override { return document_.Save(settings); }
  Result<int64_t> ModifiedAt() override { return document_.ModifiedAt(); }

 private:
  SessionDocument<ProjectSettingData> document_;
};

}  // namespace

std::shared_ptr<domain::repository::ProjectSettingsRepository> NewProjectSettingsRepository(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider) {
  return std::make_shared<ProjectSettingsRepositoryImpl>(std::move(sessionDirProvider));
}

}  // namespace zelk::infrastructure::repository
