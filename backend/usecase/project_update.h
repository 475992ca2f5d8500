#pragma once

#include <memory>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/project_repository.h"
#include "backend/domain/infrastructure/system/event_emitter.h"
#include "backend/domain/services/session_document_lock.h"

namespace zelk::usecase {

// Stores a session's project.json as received, under the session's document lock,
// and announces the change. Errors of the repository and the emitter are
// returned unchanged.
class ProjectUpdate {
 public:
  ProjectUpdate(std::shared_ptr<domain::repository::ProjectRepository> projectRepository,
                std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : projectRepository_(std::move(projectRepository)), eventEmitter_(std::move(eventEmitter)), lock_(std::move(lock)) {}
  [[nodiscard]] Status UpdateProject(const domain::models::ProjectData& project);

 private:
  std::shared_ptr<domain::repository::ProjectRepository> projectRepository_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<ProjectUpdate> NewProjectUpdate(
    std::shared_ptr<domain::repository::ProjectRepository> projectRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

}  // namespace zelk::usecase
