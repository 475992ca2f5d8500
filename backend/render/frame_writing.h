#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/frame_pipeline.h"
#include "backend/render/video_maker.h"

namespace zelk::render {

namespace models = domain::models;

// The frames of one rendering: its plan, the documents and the services that
// compute and draw each frame.
struct FrameSource {
  IFrameCalculator& calculator;
  FrameMaker& maker;
  const FramePlan& plan;
  const models::ResourcesData& resources;
  const models::TimelineData& timeline;
  const models::ProjectSettingData& settings;
  FrameExtras extras;
  // When set, the plan numbers a selection of the video's frames: its frame
  // i is the video's frame (*selection)[i] (a size sample).
  const std::vector<int64_t>* selection = nullptr;

  [[nodiscard]] int64_t VideoFrame(int64_t planned) const {
    return selection ? (*selection)[static_cast<size_t>(planned)] : planned;
  }
};

// Told, on the calling thread, how many frames are written so far (after
// every frame, in order).
using FramesWritten = std::function<void(int64_t written)>;

// Draws every frame on all cores into `folder` as numbered PNG files
// ("Frame01.png", ...); a frame that repeats the one before becomes a link to
// it. Stops at the first failure in frame order, or when `cancelled` is set.
[[nodiscard]] Status WriteFrameFiles(const FrameSource& source, const std::string& folder,
                                     const std::atomic<bool>& cancelled,
                                     const FramesWritten& written);

// Gives the stream the frames go into; called once, when the first frame is
// drawn (so the encoder starts only when there is something to encode).
using OpenStream = std::function<Result<VideoStream*>()>;

// Draws every frame on all cores at `size` and writes the frames in order
// into the stream `open` gives, a repeated frame as often as it repeats. When
// the encoder stops reading, its own words say why. The stream is neither
// finished nor aborted here.
[[nodiscard]] Status StreamFrames(const FrameSource& source, const models::VideoConfig& size,
                                  const OpenStream& open, const std::atomic<bool>& cancelled,
                                  const FramesWritten& written);

}  // namespace zelk::render
