#pragma once

#include <memory>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/resource_manager.h"

namespace zelk::usecase {

// Small pictures of a session for lists: the project as a whole (a frame of
// its video) and its picture resources. Each is drawn once and kept in the
// session's "cache" folder until what it shows changes. Answers are PNGs in
// standard base64; an empty text when there is nothing to show (no events, a
// sound).
class Thumbnails {
 public:
  static constexpr int kProjectWidth = 320;
  static constexpr int kResourceSide = 96;

  Thumbnails(
      std::shared_ptr<render::IFrameCalculator> frameCalculator,
      std::shared_ptr<render::IResourceManager> resourceManager,
      std::shared_ptr<render::FrameMaker> frameMaker,
      std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
      std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
      std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
      std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider)
      : frameCalculator_(std::move(frameCalculator)),
        resourceManager_(std::move(resourceManager)),
        frameMaker_(std::move(frameMaker)),
        resourcesRepository_(std::move(resourcesRepository)),
        timelineRepository_(std::move(timelineRepository)),
        projectSettingsRepository_(std::move(projectSettingsRepository)),
        sessionDirProvider_(std::move(sessionDirProvider)) {}

  // The frame a third of the way into the video, 320 pixels wide.
  [[nodiscard]] Result<std::string> ProjectThumbnail();
  // An image resource (an animation: its first picture; a video clip: its
  // frame a tenth of the way in), 96 pixels on its longer side.
  [[nodiscard]] Result<std::string> ResourceThumbnail(const std::string& resourceId);

 private:
  Result<std::string> sessionFolder();

  std::shared_ptr<render::IFrameCalculator> frameCalculator_;
  std::shared_ptr<render::IResourceManager> resourceManager_;
  std::shared_ptr<render::FrameMaker> frameMaker_;
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository_;
  std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository_;
  std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider_;
};

std::shared_ptr<Thumbnails> NewThumbnails(
    std::shared_ptr<render::IFrameCalculator> frameCalculator,
    std::shared_ptr<render::IResourceManager> resourceManager,
    std::shared_ptr<render::FrameMaker> frameMaker,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider);

}  // namespace zelk::usecase
