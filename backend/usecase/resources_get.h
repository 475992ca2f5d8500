/*
 * Declares a use case that hands back the session's resources document as its repository loads it,
 * with no locking and no change of its own.
 */
#pragma once

#include <memory>
#include <optional>

#include "backend/base/error.h"
#include "backend/domain/ports/resources_repository.h"

namespace zelk::usecase {

// Reads a session's resources.json (nothing when the file is missing).
class ResourcesGet {
 public:
  explicit ResourcesGet(
      std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository)
      : resourcesRepository_(std::move(resourcesRepository)) {}
  // Passes on the repository's answer unchanged: its error, an empty optional, or the data.
  [[nodiscard]] Result<std::optional<domain::models::ResourcesData>> GetResources() {
    return resourcesRepository_->Load();
  }

 private:
  // Set once at construction and shared with every other holder of the repository.
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository_;
};

std::shared_ptr<ResourcesGet> NewResourcesGet(
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository);

}  // namespace zelk::usecase
