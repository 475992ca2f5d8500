#include "backend/usecase/frame_preview.h"

#include <algorithm>

#include "backend/base/base64.h"
#include "backend/base/log.h"
#include "backend/domain/valueObject/time_format.h"
#include "backend/usecase/video_documents.h"

namespace zelk::usecase {

FramePreview::FramePreview(std::shared_ptr<domain::rendering::IFrameCalculator> frameCalculator,
                           std::shared_ptr<domain::rendering::IResourceManager> resourceManager,
                           std::shared_ptr<domain::rendering::FrameMaker> frameMaker,
                           std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
                           std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
                           std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository)
    : frameCalculator_(std::move(frameCalculator)),
      resourceManager_(std::move(resourceManager)),
      frameMaker_(std::move(frameMaker)),
      resourcesRepository_(std::move(resourcesRepository)),
      timelineRepository_(std::move(timelineRepository)),
      projectSettingsRepository_(std::move(projectSettingsRepository)) {}

Result<std::string> FramePreview::RenderFrame(std::string_view timeText) {
  auto time = domain::TimeFormat::NewTimeFormat(timeText);
  if (!time) return FailWrap("invalid time format", time.error());
  const double seconds = time->ToSeconds();

  auto documents = LoadVideoDocuments(*resourcesRepository_, *timelineRepository_, *projectSettingsRepository_);
  if (!documents) return Fail(documents.error());
  const auto& [resources, timeline, settings] = *documents;
  if (!resources) return Fail("resources data not found");
  if (!timeline) return Fail("timeline data not found");
  if (!settings) return Fail("project settings data not found");

  auto frame = frameCalculator_->CalculateFrameAtTime(seconds, *resources, *timeline, settings->video);
  if (!frame) return FailWrap("failed to calculate frame", frame.error());
  std::vector<std::string> said;
  for (const auto& element : frame->Elements) {
    for (const std::string& warning : element.Warnings) {
      if (std::find(said.begin(), said.end(), warning) != said.end()) continue;
      said.push_back(warning);
      Log("WARNING: " + warning);
    }
  }
  auto png = frameMaker_->GenerateFrameToBytes(*frame, *settings);
  if (!png) return FailWrap("failed to generate frame image", png.error());
  return Base64Encode(*png);
}

Result<std::vector<domain::rendering::CaptionOverflow>> FramePreview::CaptionsOutsideFrame() {
  auto documents = LoadVideoDocuments(*resourcesRepository_, *timelineRepository_, *projectSettingsRepository_);
  if (!documents) return Fail(documents.error());
  const auto& [resources, timeline, settings] = *documents;
  if (!timeline || !settings) return std::vector<domain::rendering::CaptionOverflow>{};
  return domain::rendering::CaptionsOutsideFrame(*frameCalculator_, resources.value_or(domain::models::ResourcesData{}),
                                                 *timeline, settings->video);
}

std::shared_ptr<FramePreview> NewFramePreview(
    std::shared_ptr<domain::rendering::IFrameCalculator> frameCalculator,
    std::shared_ptr<domain::rendering::IResourceManager> resourceManager,
    std::shared_ptr<domain::rendering::FrameMaker> frameMaker,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository) {
  return std::make_shared<FramePreview>(std::move(frameCalculator), std::move(resourceManager), std::move(frameMaker),
                                        std::move(resourcesRepository), std::move(timelineRepository),
                                        std::move(projectSettingsRepository));
}

}  // namespace zelk::usecase
