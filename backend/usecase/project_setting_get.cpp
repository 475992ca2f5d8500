/*
 * Factory that moves the given settings repository into a new shared ProjectSettingGet.
 */
#include "backend/usecase/project_setting_get.h"

namespace zelk::usecase {

std::shared_ptr<ProjectSettingGet> NewProjectSettingGet(
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository) {
  return std::make_shared<ProjectSettingGet>(std::move(projectSettingsRepository));
}

}  // namespace zelk::usecase
