#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/app_settings_repository.h"
#include "backend/domain/infrastructure/system/event_emitter.h"
#include "backend/domain/services/rendering/audio_maker.h"
#include "backend/domain/services/rendering/frame_calculator.h"
#include "backend/domain/services/rendering/frame_maker.h"
#include "backend/domain/services/rendering/resource_manager.h"
#include "backend/domain/services/rendering/video_maker.h"
#include "backend/domain/services/session_dir_provider.h"

namespace zelk::usecase {

// Renders the current session to a video file: reads the documents, checks
// the media, computes every frame, mixes the sound track, draws the frames in
// a private temporary folder and has FFmpeg encode them.
class VideoRendering {
 public:
  // `eventEmitter` receives "renderProgress" events; it may be null.
  VideoRendering(std::shared_ptr<domain::rendering::IFrameCalculator> frameCalculator,
                 std::shared_ptr<domain::rendering::IResourceManager> resourceManager,
                 std::shared_ptr<domain::rendering::FrameMaker> frameMaker,
                 std::shared_ptr<domain::rendering::VideoMaker> videoMaker,
                 std::shared_ptr<domain::rendering::AudioMaker> audioMaker,
                 std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
                 std::shared_ptr<domain::system::IEventEmitter> eventEmitter);

  // Writes the video to `outputPath`; returns when it is written or a step failed.
  [[nodiscard]] Status Execute(const std::string& outputPath);

 private:
  void emitProgress(const char* stage, int64_t done, int64_t total);
  // Draws every frame into `folder` on all cores; a frame equal to the one
  // before it becomes a link to that frame's file.
  [[nodiscard]] Status drawFrames(const std::vector<domain::models::Frame>& frames,
                                  const domain::models::ProjectSettingData& settings, const std::string& folder);

  std::shared_ptr<domain::rendering::IFrameCalculator> frameCalculator_;
  std::shared_ptr<domain::rendering::IResourceManager> resourceManager_;
  std::shared_ptr<domain::rendering::FrameMaker> frameMaker_;
  std::shared_ptr<domain::rendering::VideoMaker> videoMaker_;
  std::shared_ptr<domain::rendering::AudioMaker> audioMaker_;
  std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
};

std::shared_ptr<VideoRendering> NewVideoRendering(
    std::shared_ptr<domain::rendering::IFrameCalculator> frameCalculator,
    std::shared_ptr<domain::rendering::IResourceManager> resourceManager,
    std::shared_ptr<domain::rendering::FrameMaker> frameMaker,
    std::shared_ptr<domain::rendering::VideoMaker> videoMaker,
    std::shared_ptr<domain::rendering::AudioMaker> audioMaker,
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter);

// Renders a session without the service container, for the command line:
// builds the rendering services around the given session folder provider and
// settings store and runs one rendering. `eventEmitter` may be null.
[[nodiscard]] Status RenderSessionVideo(std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
                                        std::shared_ptr<domain::repository::AppSettingsRepository> appSettings,
                                        std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                                        const std::string& outputPath);

}  // namespace zelk::usecase
