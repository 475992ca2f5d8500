#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/clip_sound.h"
#include "backend/domain/models/frame.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/render/resource_manager.h"

namespace zelk::render {

namespace models = domain::models;

// Returned (by identity) when an image animation shows nothing at an instant;
// the element is then left out rather than failing the frame.
const Error& NoAnimationFrame();

// What a frame shows beyond the timeline's own events.
struct FrameExtras {
  // The project's computed captions; voiced speech lines are captioned when
  // they ask for it (`speech`).
  std::optional<models::CaptionSettings> captions;
  // The safe area drawn over the frame: for the preview, never for a video.
  bool safeArea = false;
};

// What a project's settings add to every frame of its video.
[[nodiscard]] FrameExtras ExtrasOf(const models::ProjectSettingData& settings);

// Decides what the video shows at each instant.
class IFrameCalculator {
 public:
  virtual ~IFrameCalculator() = default;
  // The frame of instant t (seconds); its Number is fps × t truncated.
  [[nodiscard]] virtual Result<models::Frame> CalculateFrameAtTime(
      double t, const models::ResourcesData& resources, const models::TimelineData& timeline,
      const models::VideoConfig& settings, const FrameExtras& extras) = 0;
  // Frame `number` of the video, at number ÷ fps seconds.
  [[nodiscard]] virtual Result<models::Frame> CalculateFrame(int64_t number,
                                                             const models::ResourcesData& resources,
                                                             const models::TimelineData& timeline,
                                                             const models::VideoConfig& settings,
                                                             const FrameExtras& extras) = 0;
  // Every frame of the video, frame i at i ÷ fps seconds.
  [[nodiscard]] virtual Result<std::vector<models::Frame>> CalculateFrames(
      const models::ResourcesData& resources, const models::TimelineData& timeline,
      const models::VideoConfig& settings, const FrameExtras& extras) = 0;

  // The same with the timeline's events only.
  [[nodiscard]] Result<models::Frame> CalculateFrameAtTime(double t,
                                                           const models::ResourcesData& resources,
                                                           const models::TimelineData& timeline,
                                                           const models::VideoConfig& settings) {
    return CalculateFrameAtTime(t, resources, timeline, settings, FrameExtras{});
  }
  [[nodiscard]] Result<models::Frame> CalculateFrame(int64_t number,
                                                     const models::ResourcesData& resources,
                                                     const models::TimelineData& timeline,
                                                     const models::VideoConfig& settings) {
    return CalculateFrame(number, resources, timeline, settings, FrameExtras{});
  }
  [[nodiscard]] Result<std::vector<models::Frame>> CalculateFrames(
      const models::ResourcesData& resources, const models::TimelineData& timeline,
      const models::VideoConfig& settings) {
    return CalculateFrames(resources, timeline, settings, FrameExtras{});
  }
  // The sound of every video clip the timeline shows, in timeline order
  // (clips without sound have none).
  [[nodiscard]] virtual Result<std::vector<models::ClipSound>> ClipSounds(
      const models::ResourcesData& resources, const models::TimelineData& timeline) = 0;
};

class FrameCalculator final : public IFrameCalculator {
 public:
  explicit FrameCalculator(std::shared_ptr<IResourceManager> resourceManager)
      : resourceManager_(std::move(resourceManager)) {}

  using IFrameCalculator::CalculateFrame;
  using IFrameCalculator::CalculateFrameAtTime;
  using IFrameCalculator::CalculateFrames;
  Result<models::Frame> CalculateFrameAtTime(double t, const models::ResourcesData& resources,
                                             const models::TimelineData& timeline,
                                             const models::VideoConfig& settings,
                                             const FrameExtras& extras) override;
  Result<models::Frame> CalculateFrame(int64_t number, const models::ResourcesData& resources,
                                       const models::TimelineData& timeline,
                                       const models::VideoConfig& settings,
                                       const FrameExtras& extras) override;
  Result<std::vector<models::Frame>> CalculateFrames(const models::ResourcesData& resources,
                                                     const models::TimelineData& timeline,
                                                     const models::VideoConfig& settings,
                                                     const FrameExtras& extras) override;
  Result<std::vector<models::ClipSound>> ClipSounds(const models::ResourcesData& resources,
                                                    const models::TimelineData& timeline) override;

  // The length of the video in milliseconds: the latest end of an image,
  // audio or text event, or of the voiced audio of a speech event.
  [[nodiscard]] static int64_t VideoEndMilliseconds(const models::TimelineData& timeline);
  // The number of frames of a video of that length: fps × length truncated,
  // computed exactly (4.100 s at 30 fps is 123 frames).
  [[nodiscard]] static int64_t FrameCount(int64_t endMilliseconds, int64_t fps);

 private:
  std::shared_ptr<IResourceManager> resourceManager_;
};

std::shared_ptr<IFrameCalculator> NewFrameCalculator(
    std::shared_ptr<IResourceManager> resourceManager);

}  // namespace zelk::render
