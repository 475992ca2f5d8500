#pragma once

#include <memory>

#include "backend/domain/ports/project_repository.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/session_documents_repositories.h"
#include "backend/domain/ports/timeline_history_repository.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/services/session_dir_provider.h"

namespace zelk::infrastructure::repository {

// Each repository serves one session through its folder provider, asking it
// for the session folder on every call.
std::shared_ptr<domain::repository::ProjectRepository> NewProjectRepository(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider);
std::shared_ptr<domain::repository::ProjectSettingsRepository> NewProjectSettingsRepository(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider);
std::shared_ptr<domain::repository::ResourcesRepository> NewResourcesRepository(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider);
std::shared_ptr<domain::repository::TimelineRepository> NewTimelineRepository(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider);
// The timeline history in the session's "history" folder.
std::shared_ptr<domain::repository::TimelineHistoryRepository> NewTimelineHistoryRepository(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider);
// The four document repositories of one session folder.
domain::repository::SessionDocumentsRepositories NewSessionDocumentsRepositories(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider);
// The repositories above for any session of the data folder.
std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory>
NewSessionDocumentsRepositoriesFactory(
    std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider);

}  // namespace zelk::infrastructure::repository
