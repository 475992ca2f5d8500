#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backend/base/error.h"
#include "backend/checks/timeline_check.h"
#include "backend/di/container.h"
#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/usecase/timeline_export.h"
#include "backend/usecase/video_rendering.h"

namespace zelk::di {

// Called with the rendering before it starts, so that it can be cancelled.
using RenderingStarted = std::function<void(std::shared_ptr<usecase::VideoRendering>)>;

// Renders a session outside the window and its session scope: builds the
// rendering services around the given session folder provider and settings
// store and runs one rendering. `eventEmitter` may be null; `started` is
// optional.
[[nodiscard]] Status RenderSessionVideo(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettings,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter, const std::string& outputPath,
    const usecase::RenderOptions& options = {}, const RenderingStarted& started = nullptr);

// The same for the session `sessionId` of the data folder, with the settings
// of the application scope `appScope` (the command line). Fails, naming the
// session, when the data folder has no such session.
[[nodiscard]] Status RenderSessionVideo(const std::shared_ptr<Scope>& appScope,
                                        const std::string& sessionId,
                                        std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                                        const std::string& outputPath,
                                        const usecase::RenderOptions& options = {},
                                        const RenderingStarted& started = nullptr);

// The problems of the timeline of session `sessionId` of the data folder,
// with the settings of the application scope (the command line's check).
[[nodiscard]] Result<std::vector<checks::TimelineProblem>> CheckSessionTimeline(
    const std::shared_ptr<Scope>& appScope, const std::string& sessionId);

// Exports the timeline of session `sessionId` of the data folder for another
// editor (the command line's --export).
[[nodiscard]] Result<usecase::ExportReport> ExportSessionTimeline(const std::shared_ptr<Scope>& appScope,
                                                                  const std::string& sessionId,
                                                                  const std::string& format,
                                                                  const std::string& path,
                                                                  usecase::ExportMedia media);

}  // namespace zelk::di
