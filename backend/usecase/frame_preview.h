#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "backend/base/error.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/render/caption_bounds.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/resource_manager.h"

namespace zelk::usecase {

// Renders the current session's frame at one instant for the preview panel.
class FramePreview {
 public:
  FramePreview(
      std::shared_ptr<render::IFrameCalculator> frameCalculator,
      std::shared_ptr<render::IResourceManager> resourceManager,
      std::shared_ptr<render::FrameMaker> frameMaker,
      std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
      std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
      std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository);

  // What is drawn over a preview frame.
  enum class Overlay { None, SafeArea };

  // The frame at `timeText` (HH:MM:SS.fraction) as a PNG in standard base64,
  // on the preview canvas, with the overlay asked for.
  [[nodiscard]] Result<std::string> RenderFrame(std::string_view timeText,
                                                Overlay overlay = Overlay::None);

  // The frame at `timeText` at the project's full size, as PNG bytes (a
  // cover picture): exactly the frame of the video, without any overlay.
  [[nodiscard]] Result<std::string> RenderFullFrame(std::string_view timeText);

  // The frame at `timeText` exactly as the video draws it, scaled down to
  // at most `maxWidth` pixels wide (never up), as PNG bytes.
  [[nodiscard]] Result<std::string> RenderScaledFrame(std::string_view timeText, int64_t maxWidth);

  // The captions of the current session whose lines run off the frame.
  [[nodiscard]] Result<std::vector<render::CaptionOverflow>> CaptionsOutsideFrame();

 private:
  // The frame at that time with the project's documents, and the settings.
  struct Calculated {
    domain::models::Frame frame;
    domain::models::ProjectSettingData settings;
  };
  [[nodiscard]] Result<Calculated> calculate(std::string_view timeText, Overlay overlay);

  std::shared_ptr<render::IFrameCalculator> frameCalculator_;
  std::shared_ptr<render::IResourceManager> resourceManager_;
  std::shared_ptr<render::FrameMaker> frameMaker_;
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository_;
  std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository_;
};

// Where a frame saved at `time` goes by default: beside the video, named
// after it and the time ("clip-00m03s250.png"), numbered when that file
// exists ("clip-00m03s250-2.png").
[[nodiscard]] std::string FramePathBeside(const std::string& videoPath, const std::string& time);

std::shared_ptr<FramePreview> NewFramePreview(
    std::shared_ptr<render::IFrameCalculator> frameCalculator,
    std::shared_ptr<render::IResourceManager> resourceManager,
    std::shared_ptr<render::FrameMaker> frameMaker,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository);

}  // namespace zelk::usecase
