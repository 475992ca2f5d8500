#pragma once

#include <memory>

#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/ports/machine_id.h"
#include "backend/domain/ports/random_generator.h"
#include "backend/domain/services/user_data_directory_provider.h"

namespace zelk::infrastructure::repository {

// The settings store: app-settings.json in the application folder, with the
// API key sealed by AES-256-GCM under a key bound to this machine.
std::shared_ptr<domain::repository::AppSettingsRepository> NewAppSettingsRepository(
    std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider,
    std::shared_ptr<domain::system::IMachineID> machineID,
    std::shared_ptr<domain::system::IRandomGenerator> randomGenerator);

}  // namespace zelk::infrastructure::repository
