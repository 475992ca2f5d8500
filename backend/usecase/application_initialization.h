#pragma once

#include <memory>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/app_settings_repository.h"
#include "backend/domain/infrastructure/system/event_emitter.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/services/user_data_directory_provider.h"

namespace zelk::usecase {

// First-run preparation: the data folders, the settings (defaults written on
// first start) and, when SESSION_ID names an existing session, its events.
class ApplicationInitialization {
 public:
  ApplicationInitialization(std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataDirectoryProvider,
                            std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                            std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository)
      : userDataDirectoryProvider_(std::move(userDataDirectoryProvider)),
        eventEmitter_(std::move(eventEmitter)),
        appSettingsRepository_(std::move(appSettingsRepository)) {}

  [[nodiscard]] Status InitializeApplication();

 private:
  Status ensureApplicationDirectories();
  Status initializeSessionFromEnv(const std::string& sessionId);
  Status loadSessionData(const domain::models::SessionData& session);

  std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataDirectoryProvider_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository_;
};


}  // namespace zelk::usecase
