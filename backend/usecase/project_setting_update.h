#pragma once

#include <memory>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/project_settings_repository.h"
#include "backend/domain/infrastructure/system/event_emitter.h"
#include "backend/domain/services/session_document_lock.h"

namespace zelk::usecase {

// Checks a session's project-settings.json, stores it normalised under the
// session's document lock and announces the change. Errors of the rules, the
// repository and the emitter are returned unchanged.
class ProjectSettingUpdate {
 public:
  ProjectSettingUpdate(std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
                       std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                       std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : projectSettingsRepository_(std::move(projectSettingsRepository)),
        eventEmitter_(std::move(eventEmitter)),
        lock_(std::move(lock)) {}
  [[nodiscard]] Status UpdateProjectSetting(const domain::models::ProjectSettingData& settings);

 private:
  std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<ProjectSettingUpdate> NewProjectSettingUpdate(
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

}  // namespace zelk::usecase
