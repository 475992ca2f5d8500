/*
 * Saves a project document while holding the session's document lock and, only after releasing it,
 * emits the project update event; a failed save returns its error and emits nothing.
 */
#include "backend/usecase/project_update.h"

namespace zelk::usecase {

Status ProjectUpdate::UpdateProject(const domain::models::ProjectData& project) {
  {
    std::lock_guard lock(lock_->mutex);
    ZELK_TRY(projectRepository_->Save(project));
  }
  return eventEmitter_->EmitUpdateStateProject();
}

std::shared_ptr<ProjectUpdate> NewProjectUpdate(
    std::shared_ptr<domain::repository::ProjectRepository> projectRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<ProjectUpdate>(std::move(projectRepository), std::move(eventEmitter), std::move(lock));
}

}  // namespace zelk::usecase
