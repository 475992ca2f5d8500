/*
 * Makes a shared ResourcesGet over the given resources repository, for callers holding use cases
 * by pointer.
 */
#include "backend/usecase/resources_get.h"

namespace zelk::usecase {

std::shared_ptr<ResourcesGet> NewResourcesGet(
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository) {
  return std::make_shared<ResourcesGet>(std::move(resourcesRepository));
}

}  // namespace zelk::usecase
