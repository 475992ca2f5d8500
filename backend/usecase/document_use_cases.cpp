#include "backend/usecase/document_use_cases.h"

namespace zelk::usecase {

Status ProjectUpdate::UpdateProject(const domain::models::ProjectData& project) {
  {
    std::lock_guard lock(lock_->mutex);
    ZELK_TRY(projectRepository_->Save(project));
  }
  return eventEmitter_->EmitUpdateStateProject();
}

Status ProjectSettingUpdate::UpdateProjectSetting(const domain::models::ProjectSettingData& settings) {
  {
    std::lock_guard lock(lock_->mutex);
    ZELK_TRY(projectSettingsRepository_->Save(settings));
  }
  return eventEmitter_->EmitUpdateStateProjectSetting();
}

Status ResourcesUpdate::UpdateResources(const domain::models::ResourcesData& resources) {
  {
    std::lock_guard lock(lock_->mutex);
    ZELK_TRY(resourcesRepository_->Save(resources));
  }
  return eventEmitter_->EmitUpdateStateResources();
}

Status TimelineUpdate::UpdateTimeline(const domain::models::TimelineData& timeline) {
  {
    std::lock_guard lock(lock_->mutex);
    ZELK_TRY(timelineRepository_->Save(timeline));
  }
  return eventEmitter_->EmitUpdateStateTimeline();
}

}  // namespace zelk::usecase
