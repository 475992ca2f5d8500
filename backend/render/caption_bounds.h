#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/render/frame_calculator.h"

namespace zelk::render {

namespace models = domain::models;

// A caption whose drawn lines do not fit in the frame: the text event's place
// in the timeline and the first instant (seconds) at which a line leaves it.
struct CaptionOverflow {
  size_t index = 0;
  double at = 0;
  friend bool operator==(const CaptionOverflow&, const CaptionOverflow&) = default;
};

struct TextBlock;

// How many pixels a laid-out block's lines reach beyond a frame of that size
// (0 inside it; a line that touches an edge within half a pixel is inside).
[[nodiscard]] double PixelsOutsideFrame(const TextBlock& block, double width, double height);

// The instants (milliseconds) at which something shown from `startMs` to
// `endMs` is looked at: its start, `points` evenly spread in all (at least
// two), the last a millisecond before its end, when it still shows.
[[nodiscard]] std::vector<int64_t> SampleInstants(int64_t startMs, int64_t endMs, size_t points);

// The text events whose lines, laid out as the frame maker draws them, run off
// the frame of a video of `settings`' size at some moment of their span. Each
// caption is looked at where it starts, at each position it passes through
// and just before it ends.
[[nodiscard]] Result<std::vector<CaptionOverflow>> CaptionsOutsideFrame(
    IFrameCalculator& calculator, const models::ResourcesData& resources,
    const models::TimelineData& timeline, const models::VideoConfig& settings);

}  // namespace zelk::render
