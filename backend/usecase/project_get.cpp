/*
 * Factory that moves a project repository into a new shared ProjectGet.
 */
#include "backend/usecase/project_get.h"

namespace zelk::usecase {

std::shared_ptr<ProjectGet> NewProjectGet(std::shared_ptr<domain::repository::ProjectRepository> projectRepository) {
  return std::make_shared<ProjectGet>(std::move(projectRepository));
}

}  // namespace zelk::usecase
