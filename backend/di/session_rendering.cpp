/*
 * Builds rendering, checking and exporting for one session outside any session scope, for the
 * command line. Each function assembles fresh services around a session folder provider and the
 * application settings store, uses them for one operation and then drops them. SessionOf first
 * checks that a session id names a plain, existing folder without links in the data folder, and
 * the scope-based entry points all start from it.
 */
#include "backend/di/session_rendering.h"

#include "backend/base/file.h"
#include "backend/base/paths.h"
#include "backend/domain/services/user_data_directory_provider.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/usecase/project_library.h"
#include "backend/usecase/timeline_checking.h"

namespace zelk::di {

Status RenderSessionVideo(std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
                          std::shared_ptr<domain::repository::AppSettingsRepository> appSettings,
                          std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                          const std::string& outputPath, const usecase::RenderOptions& options,
                          const RenderingStarted& started) {
  // This resource manager is made for this one rendering. The same pointer goes to the calculator,
  // the frame maker and the rendering, so all three read media through one manager.
  auto resourceManager =
      render::NewResourceManager(sessionDirProvider, infrastructure::media::NewVideoDecoding());
  auto videoRendering = usecase::NewVideoRendering(
      render::NewFrameCalculator(resourceManager), resourceManager,
      render::NewFrameMaker(resourceManager), render::NewVideoMaker(appSettings),
      render::NewAudioMaker(sessionDirProvider, appSettings),
      infrastructure::repository::NewSessionDocumentsRepositories(sessionDirProvider),
      std::move(eventEmitter));
  // The callback receives the rendering before Execute begins, so a caller can keep it and cancel
  // it from elsewhere while Execute blocks here. An empty callback is skipped.
  if (started) started(videoRendering);
  return videoRendering->Execute(outputPath, options);
}

namespace {

struct SessionServices {
  std::shared_ptr<domain::services::SessionDirProvider> provider;
  std::shared_ptr<domain::repository::AppSettingsRepository> settings;
};

// The folder of session `sessionId` of the data folder and the settings.
Result<SessionServices> SessionOf(const std::shared_ptr<Scope>& appScope,
                                  const std::string& sessionId) {
  // Both services come from the application scope's cache, so they are the same instances the rest
  // of the program uses.
  auto userData = appScope->Resolve<domain::services::UserDataDirectoryProvider>();
  auto settings = appScope->Resolve<domain::repository::AppSettingsRepository>();
  // The errors from Resolve are dropped here in favour of one general message.
  if (!userData || !settings) return Fail("failed to set up the services");
  auto folder = (*userData)->GetSessionPath(sessionId);
  // The checks short-circuit in order, so a name that is not a plain folder name is rejected
  // before its path is looked at on disk. Every failure gives the same message naming the session.
  if (!usecase::IsPlainFolderName(sessionId) || !folder || !StatOk(*folder) ||
      !CheckNoLinks(*folder)) {
    return Fail("no session " + sessionId + " in the data folder");
  }
  // The provider gets a new SessionData holding only the id, apart from any open session scope's
  // copy.
  return SessionServices{domain::services::NewSessionDirProvider(
                             *userData, std::make_shared<domain::models::SessionData>(
                                            domain::models::SessionData{sessionId})),
                         *settings};
}

}  // namespace

Status RenderSessionVideo(const std::shared_ptr<Scope>& appScope, const std::string& sessionId,
                          std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                          const std::string& outputPath, const usecase::RenderOptions& options,
                          const RenderingStarted& started) {
  auto session = ZELK_TRY(SessionOf(appScope, sessionId));
  // Delegates to the overload above with the checked session's provider and settings.
  return RenderSessionVideo(std::move(session.provider), session.settings, std::move(eventEmitter),
                            outputPath, options, started);
}

Result<std::vector<checks::TimelineProblem>> CheckSessionTimeline(
    const std::shared_ptr<Scope>& appScope, const std::string& sessionId) {
  auto session = ZELK_TRY(SessionOf(appScope, sessionId));
  auto resourceManager =
      render::NewResourceManager(session.provider, infrastructure::media::NewVideoDecoding());
  // The check gets the plain timeline repository, not the recording one a session scope registers,
  // and it is given no emitter, lock or history.
  auto checking = usecase::NewTimelineChecking(
      {render::NewFrameCalculator(resourceManager), render::NewFrameMaker(resourceManager),
       render::NewAudioMaker(session.provider, session.settings), session.provider,
       infrastructure::repository::NewResourcesRepository(session.provider),
       infrastructure::repository::NewTimelineRepository(session.provider),
       infrastructure::repository::NewProjectSettingsRepository(session.provider)});
  return checking->CheckTimeline();
}

Result<usecase::ExportReport> ExportSessionTimeline(const std::shared_ptr<Scope>& appScope,
                                                    const std::string& sessionId, const std::string& format,
                                                    const std::string& path, usecase::ExportMedia media) {
  auto session = ZELK_TRY(SessionOf(appScope, sessionId));
  auto resourceManager =
      render::NewResourceManager(session.provider, infrastructure::media::NewVideoDecoding());
  // The exporter reads the documents through a bundle built directly on the session folder, with
  // its own calculator and resource manager.
  auto exporter = usecase::NewTimelineExport(
      render::NewFrameCalculator(resourceManager),
      infrastructure::repository::NewSessionDocumentsRepositories(session.provider));
  return exporter->Execute(format, path, media);
}

}  // namespace zelk::di
