/*
 * App's project commands (create, open, close, list, rename, delete, thumbnail) resolve their use
 * cases from the application scope and keep the open project as a pair, `sessionData_` and
 * `sessionScope_`, which `installSession` sets and the close and delete paths clear together.
 * Every method that replaces or clears the pair holds `sessionMutex_` from before its use case
 * runs until the pair is settled. Readers such as `ListProjects`, `RenameProject` and
 * `GetProjectThumbnail` take the pair through `CurrentSession()` instead. Opening or creating a
 * project also empties its timeline history, so undo starts fresh.
 */
#include "app/app.h"

#include "app/app_support.h"
#include "app/pass_through.h"
#include "backend/base/log.h"
#include "backend/di/setup.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/usecase/application_initialization.h"
#include "backend/usecase/project_creation.h"
#include "backend/usecase/thumbnails.h"

namespace zelk {

using namespace domain::models;

// ------------------------------------------------------------ project

void App::installSession(const std::shared_ptr<di::Scope>& scope, const std::string& sessionId) {
  // The data is stored before the scope is built from `*sessionData_`, so the scope is made from
  // the installed value rather than from a temporary.
  sessionData_ = SessionData{sessionId};
  sessionScope_ = di::SetupSessionScope(scope, *sessionData_);
  // This runs on every install, both after creation and after opening.
  forgetTimelineHistory(sessionScope_);
}

void App::forgetTimelineHistory(const std::shared_ptr<di::Scope>& sessionScope) {
  // Nothing to undo right after opening: what came before belongs to an
  // earlier visit (or to the making of the project itself).
  auto history = sessionScope->Resolve<domain::services::TimelineHistory>();
  // A failure here only logs. The session stays installed with whatever history it had.
  if (!history) {
    Log(LogLevel::Warning,
        "failed to get TimelineHistory from DI container: " + ErrText(history.error()));
    return;
  }
  if (auto reset = (*history)->Reset(); !reset) {
    Log(LogLevel::Warning, "failed to clear the timeline history: " + ErrText(reset.error()));
  }
}

// Callers hold `sessionMutex_`. An empty name comes from `CreateNewProject`. On any failure the
// earlier session, if any, stays installed, because `installSession` is not reached.
Status App::createProject(const std::shared_ptr<di::Scope>& scope, const std::string& name) {
  auto useCase = scope->Resolve<usecase::ProjectCreation>();
  if (!useCase) {
    Log(LogLevel::Error,
        "Failed to get ProjectCreation from DI container: " + ErrText(useCase.error()));
    return Fail(useCase.error());
  }
  auto session = (*useCase)->CreateNewProject(name);
  if (!session) {
    Log(LogLevel::Error, "Project creation failed: " + ErrText(session.error()));
    return Fail(session.error());
  }
  // The new project's uuid becomes the session id, which `ListProjects` and the rename, delete and
  // thumbnail paths compare against project ids.
  installSession(scope, session->uuid);
  Log(LogLevel::Info, "New project created successfully with session UUID: " + session->uuid);
  return Ok();
}

Status App::CreateNewProject() {
  auto scope = AppScope();
  // The scope is checked before the lock is taken, so a missing context fails without waiting on
  // `sessionMutex_`.
  if (!scope) return Fail("context not available");
  // Held from before the use case runs until the new pair is installed.
  std::lock_guard sessionLock(sessionMutex_);
  return createProject(scope, "");
}

Status App::CreateProject(const std::string& name) {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  std::lock_guard sessionLock(sessionMutex_);
  return createProject(scope, name);
}

Result<std::shared_ptr<usecase::ProjectLibrary>> App::projectLibrary() {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  auto library = scope->Resolve<usecase::ProjectLibrary>();
  // The failure is logged here, and the result is returned unchanged to callers that unwrap it
  // with `ZELK_TRY`.
  if (!library)
    Log(LogLevel::Error,
        "Failed to get ProjectLibrary from DI container: " + ErrText(library.error()));
  return library;
}

// Only the session scope is required (`ScopeOnly`). The hold is taken on the session folder in
// shared kind and named by `activity`. Callers keep the returned object in a local for the length
// of their job.
Result<std::unique_ptr<ProjectHold>> App::holdProject(std::string_view activity) {
  auto folders = ZELK_TRY(sessionUseCase<domain::services::SessionDirProvider>(SessionCheck::ScopeOnly));
  auto folder = ZELK_TRY(folders->GetSessionFolderPath());
  return HoldProject(folder, HoldKind::Shared, activity);
}

// Each counter is loaded on its own, so the two numbers are not read at one instant.
App::Activity App::GetActivity() { return Activity{renderingJobs_.load(), aiJobs_.load()}; }

Result<std::vector<usecase::ProjectSummary>> App::ListProjects() {
  auto library = ZELK_TRY(projectLibrary());
  auto projects = library->ListProjects();
  if (!projects) {
    Log(LogLevel::Error, "Failed to list projects: " + ErrText(projects.error()));
    return projects;
  }
  // Only the open project gets `open` set to true, and the others get false. With no open project,
  // the flags are left as the library returned them.
  if (auto current = CurrentSession().sessionData) {
    for (auto& project : *projects) project.open = project.id == current->uuid;
  }
  return projects;
}

Status App::OpenProject(const std::string& id) {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  // As at start: held until the pair is installed, so that calls prompted by
  // the session's events see it.
  std::lock_guard sessionLock(sessionMutex_);
  auto initialization = ZELK_TRY(scope->Resolve<usecase::ApplicationInitialization>());
  auto opened = initialization->OpenSession(id);
  if (!opened) {
    Log(LogLevel::Error, "Failed to open project " + id + ": " + ErrText(opened.error()));
    return Fail(opened.error());
  }
  // The call can succeed and still find nothing. That case becomes `ProjectNotFound` with the id
  // attached, and the current session is kept.
  if (!*opened) return Fail(codes::ProjectNotFound, "project not found: " + id, {{"id", id}});
  installSession(scope, id);
  Log(LogLevel::Info, "Project opened: " + id);
  return Ok();
}

Status App::CloseProject() {
  std::lock_guard sessionLock(sessionMutex_);
  sessionData_.reset();
  sessionScope_.reset();
  return Ok();
}

Status App::RenameProject(const std::string& id, const std::string& name) {
  auto library = ZELK_TRY(projectLibrary());
  ZELK_TRY(library->RenameProject(id, name));
  auto current = CurrentSession();
  // The rename itself takes no session lock. The update event is sent only when the renamed
  // project is the open one, and a failed emit is ignored.
  if (current.sessionData && current.sessionData->uuid == id) {
    if (auto emitter = AppScope()->Resolve<domain::system::IEventEmitter>()) {
      (void)(*emitter)->EmitUpdateStateProject();
    }
  }
  return Ok();
}

Status App::DeleteProject(const std::string& id) {
  auto library = ZELK_TRY(projectLibrary());
  std::lock_guard sessionLock(sessionMutex_);
  // Deleting a project that is not open never touches the session or the job counters.
  if (sessionData_ && sessionData_->uuid == id) {
    // A job still writing into the folder would fail, or write it back.
    if (renderingJobs_ > 0 || aiJobs_ > 0) {
      // When rendering and AI jobs both run, the reported activity is "rendering".
      return Fail(codes::ProjectBusy, "the project is busy: wait for its rendering or AI request",
                  {{"activity", renderingJobs_ > 0 ? "rendering" : "ai"}});
    }
    // The open project is closed before its folder is deleted, and the lock stays held until the
    // deletion returns.
    sessionData_.reset();
    sessionScope_.reset();
  }
  return library->DeleteProject(id);
}

Result<std::string> App::GetProjectThumbnail(const std::string& id) {
  auto library = ZELK_TRY(projectLibrary());
  // The folder is fetched only to make an unknown id fail here, before any scope is built.
  ZELK_TRY(library->ProjectFolder(id));
  // The open project's own services, or a scope made for this one picture.
  auto current = CurrentSession();
  // A scope is reused only when the id matches the open session and that session has a scope.
  // Otherwise a scope is built for this call alone.
  auto scope = current.sessionData && current.sessionData->uuid == id && current.sessionScope
                   ? current.sessionScope
                   : di::SetupSessionScope(AppScope(), SessionData{id});
  auto thumbnails = ZELK_TRY(scope->Resolve<usecase::Thumbnails>());
  return thumbnails->ProjectThumbnail();
}

}  // namespace zelk
