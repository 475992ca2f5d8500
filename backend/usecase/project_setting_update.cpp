/*
 * Checks new project settings, saves their normalised form while holding the session document
 * lock, and then announces the change.
 */
#include "backend/usecase/project_setting_update.h"

#include "backend/domain/services/project_settings_rules.h"

namespace zelk::usecase {

Status ProjectSettingUpdate::UpdateProjectSetting(const domain::models::ProjectSettingData& settings) {
  ZELK_TRY(domain::services::CheckProjectSettings(settings));
  {
    std::lock_guard lock(lock_->mutex);
    // Only the save runs under the mutex. The check comes before it, so bad settings never touch
    // the file, and the event is sent after the lock is released.
    ZELK_TRY(projectSettingsRepository_->Save(domain::services::NormalizeProjectSettings(settings)));
  }
  return eventEmitter_->EmitUpdateStateProjectSetting();
}

std::shared_ptr<ProjectSettingUpdate> NewProjectSettingUpdate(
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<ProjectSettingUpdate>(std::move(projectSettingsRepository), std::move(eventEmitter),
                                                std::move(lock));
}

}  // namespace zelk::usecase
