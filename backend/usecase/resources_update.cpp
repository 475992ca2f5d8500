/*
 * Saves a session's resources under the session's document lock, then announces the change.
 */
#include "backend/usecase/resources_update.h"

namespace zelk::usecase {

Status ResourcesUpdate::UpdateResources(const domain::models::ResourcesData& resources) {
  {
    // The lock covers only the save: it is released at the end of the inner block, so the
    // announcement runs without holding it.
    std::lock_guard lock(lock_->mutex);
    ZELK_TRY(resourcesRepository_->Save(resources));
  }
  // Not reached when the save fails, since ZELK_TRY passes that error back and no event is sent.
  return eventEmitter_->EmitUpdateStateResources();
}

std::shared_ptr<ResourcesUpdate> NewResourcesUpdate(
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<ResourcesUpdate>(std::move(resourcesRepository), std::move(eventEmitter), std::move(lock));
}

}  // namespace zelk::usecase
