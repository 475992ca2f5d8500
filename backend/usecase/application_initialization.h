#pragma once

#include <memory>

#include "backend/base/error.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/session_documents_repositories.h"
#include "backend/domain/services/user_data_directory_provider.h"

namespace zelk::usecase {

// First-run preparation: the data folders, the settings (defaults written on
// first start) and, when asked for one that exists, a session's events.
class ApplicationInitialization {
 public:
  ApplicationInitialization(
      std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataDirectoryProvider,
      std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
      std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository,
      std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> sessionDocuments)
      : userDataDirectoryProvider_(std::move(userDataDirectoryProvider)),
        eventEmitter_(std::move(eventEmitter)),
        appSettingsRepository_(std::move(appSettingsRepository)),
        sessionDocuments_(std::move(sessionDocuments)) {}

  // Prepares the folders and settings, then opens `sessionId` (the session
  // to start with; empty for none) as OpenSession does. True when that
  // session was opened.
  [[nodiscard]] Result<bool> InitializeApplication(const std::string& sessionId);

  // Opens the session of that folder under "sessions": loads its documents and
  // announces the session and each document found. False when no such folder
  // exists. The one way a session opens, at start and from the
  // project list alike; a name that is not a plain folder name is refused.
  [[nodiscard]] Result<bool> OpenSession(const std::string& sessionId);

 private:
  Status ensureApplicationDirectories();
  // Removes what runs killed half way left in the data folder; only while no
  // other zelk uses it.
  void sweepLeftovers(const std::string& application);
  Status loadSessionData(const domain::models::SessionData& session);

  std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataDirectoryProvider_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository_;
  std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> sessionDocuments_;
};

std::shared_ptr<ApplicationInitialization> NewApplicationInitialization(
    std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataDirectoryProvider,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository,
    std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> sessionDocuments);

}  // namespace zelk::usecase
