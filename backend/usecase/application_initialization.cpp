#include "backend/usecase/application_initialization.h"

#include <sys/stat.h>

#include "backend/base/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "backend/base/paths.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/usecase/project_library.h"

namespace zelk::usecase {

Status ApplicationInitialization::InitializeApplication() {
  if (auto folders = ensureApplicationDirectories(); !folders) {
    return FailWrap("failed to create application directories", folders.error());
  }
  auto settings = appSettingsRepository_->Load();
  if (!settings) return FailWrap("failed to load app settings", settings.error());
  if (!settings->has_value()) {
    if (auto saved = appSettingsRepository_->Save(domain::models::DefaultAppSettings()); !saved) {
      return FailWrap("failed to save default app settings", saved.error());
    }
  }
  if (auto emitted = eventEmitter_->EmitUpdateStateAppSettings(); !emitted) {
    return FailWrap("failed to emit app settings update event", emitted.error());
  }
  const char* sessionId = std::getenv("SESSION_ID");
  if (sessionId && *sessionId) {
    auto opened = OpenSession(sessionId);
    if (!opened) return Fail(opened.error());
  }
  return Ok();
}

Status ApplicationInitialization::ensureApplicationDirectories() {
  auto userData = userDataDirectoryProvider_->GetUserDataPath();
  if (!userData) return Fail(userData.error());
  std::string application = JoinPath(*userData, "zelk");
  if (auto made = MakeFolders(application); !made) {
    return FailWrap("failed to create application directory " + application, made.error());
  }
  // Made readable by everyone by earlier versions: the user's media and
  // settings are theirs alone.
  ::chmod(application.c_str(), 0700);
  std::string sessions = JoinPath(application, "sessions");
  if (auto made = MakeFolders(sessions); !made) {
    return FailWrap("failed to create sessions directory " + sessions, made.error());
  }
  return Ok();
}

Result<bool> ApplicationInitialization::OpenSession(const std::string& sessionId) {
  if (!IsPlainFolderName(sessionId)) return Fail("invalid project id: " + sessionId);
  auto userData = userDataDirectoryProvider_->GetUserDataPath();
  if (!userData) return FailWrap("failed to get user data path", userData.error());
  std::string folder = JoinPath(JoinPath(JoinPath(*userData, "zelk"), "sessions"), sessionId);
  if (IsNotExist(folder)) return false;
  ZELK_TRY(loadSessionData(domain::models::SessionData{sessionId}));
  return true;
}

Status ApplicationInitialization::loadSessionData(const domain::models::SessionData& session) {
  auto provider = domain::services::NewSessionDirProvider(userDataDirectoryProvider_,
                                                          std::make_shared<domain::models::SessionData>(session));
  auto projects = infrastructure::repository::NewProjectRepository(provider);
  auto resources = infrastructure::repository::NewResourcesRepository(provider);
  auto settings = infrastructure::repository::NewProjectSettingsRepository(provider);
  auto timelines = infrastructure::repository::NewTimelineRepository(provider);

  auto project = projects->Load();
  if (!project) return FailWrap("failed to load project data", project.error());
  auto resourcesData = resources->Load();
  if (!resourcesData) return FailWrap("failed to load resources data", resourcesData.error());
  auto settingsData = settings->Load();
  if (!settingsData) return FailWrap("failed to load project settings data", settingsData.error());
  auto timeline = timelines->Load();
  if (!timeline) return FailWrap("failed to load timeline data", timeline.error());

  if (auto emitted = eventEmitter_->EmitUpdateStateSession(session); !emitted) {
    return FailWrap("failed to emit session update event", emitted.error());
  }
  if (project->has_value()) {
    if (auto emitted = eventEmitter_->EmitUpdateStateProject(); !emitted) {
      return FailWrap("failed to emit project update event", emitted.error());
    }
  }
  if (resourcesData->has_value()) {
    if (auto emitted = eventEmitter_->EmitUpdateStateResources(); !emitted) {
      return FailWrap("failed to emit resources update event", emitted.error());
    }
  }
  if (settingsData->has_value()) {
    if (auto emitted = eventEmitter_->EmitUpdateStateProjectSetting(); !emitted) {
      return FailWrap("failed to emit project settings update event", emitted.error());
    }
  }
  if (timeline->has_value()) {
    if (auto emitted = eventEmitter_->EmitUpdateStateTimeline(); !emitted) {
      return FailWrap("failed to emit timeline update event", emitted.error());
    }
  }
  return Ok();
}

}  // namespace zelk::usecase
