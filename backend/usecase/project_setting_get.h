/*
 * A thin read use case over a project settings repository. GetProjectSetting forwards to Load, so
 * its empty result and its errors reach the caller unchanged, with no checks and no lock.
 */
#pragma once

#include <memory>
#include <optional>

#include "backend/base/error.h"
#include "backend/domain/ports/project_settings_repository.h"

namespace zelk::usecase {

// Reads a session's project-settings.json (nothing when the file is missing).
class ProjectSettingGet {
 public:
  explicit ProjectSettingGet(
      std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository)
      : projectSettingsRepository_(std::move(projectSettingsRepository)) {}
  // Reads without taking the session document lock that updates hold.
  [[nodiscard]] Result<std::optional<domain::models::ProjectSettingData>> GetProjectSetting() {
    return projectSettingsRepository_->Load();
  }

 private:
  std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository_;
};

std::shared_ptr<ProjectSettingGet> NewProjectSettingGet(
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository);

}  // namespace zelk::usecase
