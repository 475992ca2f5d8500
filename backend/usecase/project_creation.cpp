/*
 * Creates a project from scratch. It checks the typed name and picks a new session id, then makes
 * the session folder with its "resources" and "cache" subfolders. It writes the project,
 * resources, settings and timeline documents, with empty lists and kNewProjectVideo, and then
 * emits the state events. A failing step returns its error at once, with no cleanup of earlier
 * steps.
 */
#include "backend/usecase/project_creation.h"

#include "backend/base/folders.h"
#include "backend/base/paths.h"
#include "backend/domain/services/project_name.h"

namespace zelk::usecase {

using namespace domain::models;

Result<SessionData> ProjectCreation::CreateNewProject(const std::string& typedName) {
  auto name = ZELK_TRY(domain::services::CheckProjectName(typedName));
  auto sessionId = ZELK_TRY(uuidGenerator_->Generate());
  const SessionData session{sessionId};
  const auto documents = sessionDocuments_->Open(session);
  // The repositories are opened first, and the folders are made from the path they report, before
  // any document is saved.
  auto folder = ZELK_TRY(documents.folder->GetSessionFolderPath());
  std::string sessionFolder = CleanPath(folder);
  for (const std::string& path :
       {sessionFolder, JoinPath(sessionFolder, "resources"), JoinPath(sessionFolder, "cache")}) {
    ZELK_TRY(MakeFolders(path));
  }
  Timestamp now = timer_->Now();
  // A second uuid, separate from the session id that names the folder.
  auto projectId = ZELK_TRY(uuidGenerator_->Generate());

  ProjectData project{
      .id = projectId, .version = "1.0.0", .createdAt = now, .updatedAt = now, .name = name};
  ResourcesData resources{.resources = List<Resource>::Empty()};
  ProjectSettingData settings{.video = kNewProjectVideo};
  TimelineData timeline{.timeline = List<Event>::Empty()};

  ZELK_TRY(documents.project->Save(project));
  ZELK_TRY(documents.resources->Save(resources));
  ZELK_TRY(documents.settings->Save(settings));
  ZELK_TRY(documents.timeline->Save(timeline));

  // The events go out only after all four documents are saved, so listeners read complete data;
  // the session event goes first.
  ZELK_TRY(eventEmitter_->EmitUpdateStateSession(session));
  ZELK_TRY(eventEmitter_->EmitUpdateStateProject());
  ZELK_TRY(eventEmitter_->EmitUpdateStateResources());
  ZELK_TRY(eventEmitter_->EmitUpdateStateProjectSetting());
  ZELK_TRY(eventEmitter_->EmitUpdateStateTimeline());
  ZELK_TRY(eventEmitter_->EmitUpdateStateProjects());
  return session;
}

std::shared_ptr<ProjectCreation> NewProjectCreation(
    std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> sessionDocuments,
    std::shared_ptr<domain::system::ITimer> timer, std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter) {
  return std::make_shared<ProjectCreation>(std::move(sessionDocuments), std::move(timer), std::move(uuidGenerator),
                                           std::move(eventEmitter));
}

}  // namespace zelk::usecase
