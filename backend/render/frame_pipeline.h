#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/frame.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"

namespace zelk::render {

namespace models = domain::models;

// Returned (by identity) when a rendering stops because it was cancelled.
const Error& RenderingCancelled();

// Which frames of a video must be drawn: a run is a frame followed by the
// frames that draw exactly the same picture. Only the run starts are kept, so
// the plan of a long video stays small.
struct FramePlan {
  int64_t frameCount = 0;
  std::vector<int64_t> runStarts;  // ascending; the first is 0
  // What had to be changed to draw the frames (transitions shortened to
  // fit), each said once.
  std::vector<std::string> warnings;
  // The most video clips one frame shows: the decoders a rendering keeps open.
  size_t clipsOnScreen = 0;

  [[nodiscard]] size_t runCount() const { return runStarts.size(); }
  [[nodiscard]] int64_t runLength(size_t run) const {
    return (run + 1 < runStarts.size() ? runStarts[run + 1] : frameCount) - runStarts[run];
  }
};

// Computes every frame once, reporting the first calculation error in frame
// order, and notes where a frame repeats the one before it.
[[nodiscard]] Result<FramePlan> PlanFrames(IFrameCalculator& calculator,
                                           const models::ResourcesData& resources,
                                           const models::TimelineData& timeline,
                                           const models::VideoConfig& video,
                                           const FrameExtras& extras = {});

// True when two frames draw the same picture.
[[nodiscard]] bool SameDrawing(const models::Frame& a, const models::Frame& b);

// Draws the runs of a plan on every core and hands them over in frame order.
// `work` runs on the workers, for one run at a time (it draws the run's first
// frame, leaving its pixels in the slot if the delivery needs them);
// `deliver` runs on the calling thread, run after run in order. At most
// `window` runs are drawn ahead of the delivery, so memory stays bounded by
// the window whatever the length. A failure of either, or `cancelled`, stops
// the pipeline: the first failure in frame order is returned (a worker's
// failure names its frame through `work`'s own error).
class FramePipeline {
 public:
  struct Slot {
    std::optional<Canvas> canvas;
  };
  using Work = std::function<Status(size_t run, Slot& slot)>;
  using Deliver = std::function<Status(size_t run, Slot& slot)>;

  [[nodiscard]] static Status Run(const FramePlan& plan, const Work& work, const Deliver& deliver,
                                  const std::atomic<bool>& cancelled, size_t window);
};

}  // namespace zelk::render
