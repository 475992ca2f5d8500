/*
 * Renders a video from the command line, either of a session already stored in the user's data
 * folder or of a newly opened demo project. Each function prints its failure to stderr and answers
 * 1, or answers 0 on success. RenderFromCommandLine builds only the application scope and renders
 * straight from the session's folder. RenderDemoFromCommandLine starts the whole App and calls
 * startup, initialisation, demo opening and rendering in that order, stopping at the first
 * failure.
 */
#include <cstdio>

#include "app.h"
#include "backend/di/setup.h"
#include "backend/domain/infrastructure/repository/app_settings_repository.h"
#include "backend/domain/infrastructure/system/event_emitter.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/base/paths.h"
#include "backend/usecase/video_rendering.h"

namespace zelk {

int RenderFromCommandLine(App& app, const std::string& sessionId, const std::string& output) {
  // A fresh application scope from the base container; this path never calls App's startup.
  auto scope = di::SetupAppScope(app.BaseContainer());
  auto userData = scope->Resolve<domain::services::UserDataDirectoryProvider>();
  auto settings = scope->Resolve<domain::repository::AppSettingsRepository>();
  if (!userData || !settings) {
    std::fprintf(stderr, "zelk: failed to set up the services\n");
    return 1;
  }
  auto folder = (*userData)->GetUserDataPath();
  // An empty id or one containing '/' is refused before the folder <data>/zelk/sessions/<id> is
  // checked for existence.
  if (!folder || sessionId.empty() || sessionId.find('/') != std::string::npos ||
      !StatOk(JoinPath(JoinPath(JoinPath(*folder, "zelk"), "sessions"), sessionId))) {
    std::fprintf(stderr, "zelk: no session %s in the data folder\n", sessionId.c_str());
    return 1;
  }
  auto provider = domain::services::NewSessionDirProvider(
      *userData, std::make_shared<domain::models::SessionData>(domain::models::SessionData{sessionId}));
  auto rendered = usecase::RenderSessionVideo(provider, *settings, nullptr, output);
  if (!rendered) {
    std::fprintf(stderr, "zelk: %s\n", rendered.error().Text().c_str());
    return 1;
  }
  return 0;
}

}  // namespace zelk

namespace zelk {

int RenderDemoFromCommandLine(App& app, const std::string& output) {
  app.startup(std::make_shared<shell::BrowserShellContext>());
  if (auto initialised = app.InitializeApplication(); !initialised) {
    std::fprintf(stderr, "zelk: %s\n", initialised.error().Text().c_str());
    return 1;
  }
  if (auto demo = app.OpenDemoProject(); !demo) {
    std::fprintf(stderr, "zelk: %s\n", demo.error().Text().c_str());
    return 1;
  }
  auto session = app.CurrentSession();
  // Prints '?' in place of the id when the current session carries no session data.
  std::printf("zelk: demo project %s created\n", session.sessionData ? session.sessionData->uuid.c_str() : "?");
  if (auto rendered = app.RenderVideo(output); !rendered) {
    std::fprintf(stderr, "zelk: %s\n", rendered.error().Text().c_str());
    return 1;
  }
  std::printf("zelk: demo rendered to %s\n", output.c_str());
  return 0;
}

}  // namespace zelk
