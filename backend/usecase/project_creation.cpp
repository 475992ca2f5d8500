#include "backend/usecase/project_creation.h"

#include "backend/base/folders.h"

#include "backend/base/paths.h"
#include "backend/base/text.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/usecase/application_initialization.h"

namespace zelk::usecase {

using namespace domain::models;

Result<SessionData> ProjectCreation::CreateNewProject(const std::string& name) {
  auto sessionId = uuidGenerator_->Generate();
  if (!sessionId) return Fail(sessionId.error());
  auto session = std::make_shared<SessionData>(SessionData{*sessionId});
  auto provider = domain::services::NewSessionDirProvider(userDataDirectoryProvider_, session);
  auto folder = provider->GetSessionFolderPath();
  if (!folder) return Fail(folder.error());
  std::string sessionFolder = CleanPath(*folder);
  for (const std::string& path :
       {sessionFolder, JoinPath(sessionFolder, "resources"), JoinPath(sessionFolder, "cache")}) {
    ZELK_TRY(MakeFolders(path));
  }
  Timestamp now = timer_->Now();
  auto projectId = uuidGenerator_->Generate();
  if (!projectId) return Fail(projectId.error());

  ProjectData project{.id = *projectId,
                      .version = "1.0.0",
                      .createdAt = now,
                      .updatedAt = now,
                      .name = std::string(TrimSpace(name))};
  ResourcesData resources{.resources = List<Resource>::Empty()};
  ProjectSettingData settings{.video = VideoConfig{.width = 1280, .height = 720, .fps = 5}};
  TimelineData timeline{.Timeline = List<Event>::Empty()};

  ZELK_TRY(infrastructure::repository::NewProjectRepository(provider)->Save(project));
  ZELK_TRY(infrastructure::repository::NewResourcesRepository(provider)->Save(resources));
  ZELK_TRY(infrastructure::repository::NewProjectSettingsRepository(provider)->Save(settings));
  ZELK_TRY(infrastructure::repository::NewTimelineRepository(provider)->Save(timeline));

  ZELK_TRY(eventEmitter_->EmitUpdateStateSession(*session));
  ZELK_TRY(eventEmitter_->EmitUpdateStateProject());
  ZELK_TRY(eventEmitter_->EmitUpdateStateResources());
  ZELK_TRY(eventEmitter_->EmitUpdateStateProjectSetting());
  ZELK_TRY(eventEmitter_->EmitUpdateStateTimeline());
  ZELK_TRY(eventEmitter_->EmitUpdateStateProjects());
  return *session;
}

}  // namespace zelk::usecase
