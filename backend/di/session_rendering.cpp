#include "backend/di/session_rendering.h"

#include "backend/base/file.h"
#include "backend/base/paths.h"
#include "backend/domain/services/user_data_directory_provider.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/usecase/project_library.h"

namespace zelk::di {

namespace rendering = domain::rendering;

Status RenderSessionVideo(std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
                          std::shared_ptr<domain::repository::AppSettingsRepository> appSettings,
                          std::shared_ptr<domain::system::IEventEmitter> eventEmitter, const std::string& outputPath,
                          const usecase::RenderOptions& options, const RenderingStarted& started) {
  auto resourceManager = rendering::NewResourceManager(sessionDirProvider);
  auto videoRendering = usecase::NewVideoRendering(
      rendering::NewFrameCalculator(resourceManager), resourceManager, rendering::NewFrameMaker(resourceManager),
      rendering::NewVideoMaker(appSettings), rendering::NewAudioMaker(sessionDirProvider, appSettings),
      infrastructure::repository::NewSessionDocumentsRepositories(sessionDirProvider), std::move(eventEmitter));
  if (started) started(videoRendering);
  return videoRendering->Execute(outputPath, options);
}

Status RenderSessionVideo(const std::shared_ptr<Scope>& appScope, const std::string& sessionId,
                          std::shared_ptr<domain::system::IEventEmitter> eventEmitter, const std::string& outputPath,
                          const usecase::RenderOptions& options, const RenderingStarted& started) {
  auto userData = appScope->Resolve<domain::services::UserDataDirectoryProvider>();
  auto settings = appScope->Resolve<domain::repository::AppSettingsRepository>();
  if (!userData || !settings) return Fail("failed to set up the services");
  auto folder = (*userData)->GetSessionPath(sessionId);
  if (!usecase::IsPlainFolderName(sessionId) || !folder || !StatOk(*folder) || !CheckNoLinks(*folder)) {
    return Fail("no session " + sessionId + " in the data folder");
  }
  auto provider = domain::services::NewSessionDirProvider(
      *userData, std::make_shared<domain::models::SessionData>(domain::models::SessionData{sessionId}));
  return RenderSessionVideo(std::move(provider), *settings, std::move(eventEmitter), outputPath, options, started);
}

}  // namespace zelk::di
