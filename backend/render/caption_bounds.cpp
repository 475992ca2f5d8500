/*
 * Finds the text events whose laid-out lines run off the video frame. CaptionsOutsideFrame puts
 * each text event alone in a timeline and has the frame calculator build frames at the instants
 * SampleInstants picks. It lays out each text element of those frames and asks PixelsOutsideFrame
 * whether a line reaches past an edge. Only the first such instant of a caption is kept, and any
 * failing frame or layout ends the whole search with an error.
 */
#include "backend/render/caption_bounds.h"

#include <algorithm>
#include <cmath>

#include "backend/render/frame_maker.h"

namespace zelk::render {

namespace models = domain::models;

// Half a pixel of slack: a line that touches the edge still fits.
constexpr double kSlack = 0.5;

double PixelsOutsideFrame(const TextBlock& block, double width, double height) {
  if (block.lines.empty()) return 0;
  // The block's top and bottom are checked once and each line's sides in the loop; the largest
  // overshoot wins, so a block whose top is at -3 gives 2.5.
  double outside = std::max({0.0, -block.top - kSlack, block.top + block.height - height - kSlack});
  for (const TextLine& line : block.lines) {
    outside = std::max(
        {outside, -line.x - kSlack, line.x + static_cast<double>(line.width) - width - kSlack});
  }
  return outside;
}

std::vector<int64_t> SampleInstants(int64_t startMs, int64_t endMs, size_t points) {
  // An empty or reversed span is never shown, so it gets no instants.
  if (endMs <= startMs) return {};
  const int64_t last = endMs - 1;
  // At least two points keeps the start and the near-end sample, and keeps the division by points
  // - 1 from being by zero.
  points = std::max<size_t>(2, points);
  std::vector<int64_t> times;
  for (size_t i = 0; i < points; ++i) {
    // With 1000 to 2000 ms and 3 points the fractions 0, 0.5 and 1 give 1000, 1500 and 2000, and
    // 2000 is clamped to 1999.
    const double fraction = static_cast<double>(i) / static_cast<double>(points - 1);
    times.push_back(std::min(
        last, startMs + static_cast<int64_t>(
                            std::llround(static_cast<double>(endMs - startMs) * fraction))));
  }
  return times;
}

Result<std::vector<CaptionOverflow>> CaptionsOutsideFrame(IFrameCalculator& calculator,
                                                          const models::ResourcesData& resources,
                                                          const models::TimelineData& timeline,
                                                          const models::VideoConfig& settings) {
  std::vector<CaptionOverflow> overflows;
  const double width = static_cast<double>(settings.width);
  const double height = static_cast<double>(settings.height);
  // A frame with no area cannot hold a caption, so nothing is reported.
  if (width <= 0 || height <= 0) return overflows;
  for (size_t index = 0; index < timeline.timeline.size(); ++index) {
    const models::Event& event = timeline.timeline[index];
    if (event.type != "text" || !event.text) continue;
    // The caption alone, laid out exactly as a frame of the video lays it out.
    models::TimelineData alone{.timeline = {event}};
    // Looked at where it starts, at each position it passes through and just
    // before it ends.
    for (int64_t ms :
         SampleInstants(event.text->startTime.ToMilliseconds(),
                        event.text->endTime.ToMilliseconds(), event.text->position.values.size())) {
      const double t = static_cast<double>(ms) / 1000.0;
      auto frame = ZELK_TRY_WRAP(calculator.CalculateFrameAtTime(t, resources, alone, settings),
                                 "failed to calculate frame");
      bool outside = false;
      for (const models::DrawElement& element : frame.elements) {
        if (!element.textStyle) continue;
        auto block =
            ZELK_TRY_WRAP(LayoutTextElement(element, width, height), "failed to lay out a caption");
        // Every text element is still laid out after one overflows, so a layout error in a later
        // element still fails the search.
        outside = outside || PixelsOutsideFrame(block, width, height) > 0;
      }
      if (outside) {
        overflows.push_back({index, t});
        // Later samples of this caption are skipped, so only the first instant it overflows is
        // recorded.
        break;
      }
    }
  }
  return overflows;
}

}  // namespace zelk::render
