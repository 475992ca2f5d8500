/*
 * A thin read use case over a project repository: GetProject forwards to Load and passes its
 * result and errors through unchanged.
 */
#pragma once

#include <memory>
#include <optional>

#include "backend/base/error.h"
#include "backend/domain/ports/project_repository.h"

namespace zelk::usecase {

// Reads a session's project.json (nothing when the file is missing).
class ProjectGet {
 public:
  explicit ProjectGet(std::shared_ptr<domain::repository::ProjectRepository> projectRepository)
      : projectRepository_(std::move(projectRepository)) {}
  // An empty optional means there is no project.json; an error means it could not be read.
  [[nodiscard]] Result<std::optional<domain::models::ProjectData>> GetProject() {
    return projectRepository_->Load();
  }

 private:
  std::shared_ptr<domain::repository::ProjectRepository> projectRepository_;
};

std::shared_ptr<ProjectGet> NewProjectGet(
    std::shared_ptr<domain::repository::ProjectRepository> projectRepository);

}  // namespace zelk::usecase
