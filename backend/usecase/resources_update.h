#pragma once

#include <memory>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/resources_repository.h"
#include "backend/domain/infrastructure/system/event_emitter.h"
#include "backend/domain/services/session_document_lock.h"

namespace zelk::usecase {

// Stores a session's resources.json as received, under the session's document lock,
// and announces the change. Errors of the repository and the emitter are
// returned unchanged.
class ResourcesUpdate {
 public:
  ResourcesUpdate(std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
                  std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                  std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : resourcesRepository_(std::move(resourcesRepository)), eventEmitter_(std::move(eventEmitter)), lock_(std::move(lock)) {}
  [[nodiscard]] Status UpdateResources(const domain::models::ResourcesData& resources);

 private:
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<ResourcesUpdate> NewResourcesUpdate(
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

}  // namespace zelk::usecase
