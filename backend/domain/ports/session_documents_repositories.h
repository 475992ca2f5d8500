#pragma once

#include <memory>

#include "backend/domain/models/session_documents.h"
#include "backend/domain/ports/project_repository.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/services/session_dir_provider.h"

namespace zelk::domain::repository {

// The folder and the four documents of one session.
struct SessionDocumentsRepositories {
  std::shared_ptr<services::SessionDirProvider> folder;
  std::shared_ptr<ProjectRepository> project;
  std::shared_ptr<ResourcesRepository> resources;
  std::shared_ptr<ProjectSettingsRepository> settings;
  std::shared_ptr<TimelineRepository> timeline;
};

// Opens the documents of any session of the data folder, for the operations
// that work on a session before (or without) it being the open one: creating
// a project and opening one. Opening reads and creates nothing.
class SessionDocumentsRepositoriesFactory {
 public:
  virtual ~SessionDocumentsRepositoriesFactory() = default;
  [[nodiscard]] virtual SessionDocumentsRepositories Open(const models::SessionData& session) = 0;
  // The documents of a session folder wherever it lies (a project in the
  // trash included), for the project list.
  [[nodiscard]] virtual SessionDocumentsRepositories OpenFolder(const std::string& folder) = 0;
};

}  // namespace zelk::domain::repository
