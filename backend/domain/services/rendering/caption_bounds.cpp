#include "backend/domain/services/rendering/caption_bounds.h"

#include <algorithm>

#include "backend/domain/services/rendering/frame_maker.h"

namespace zelk::domain::rendering {

namespace {

// Half a pixel of slack: a line that touches the edge still fits.
constexpr double kSlack = 0.5;

bool LeavesFrame(const TextBlock& block, double width, double height) {
  if (block.lines.empty()) return false;
  if (block.top < -kSlack || block.top + block.height > height + kSlack) return true;
  return std::ranges::any_of(block.lines, [&](const TextLine& line) {
    return line.x < -kSlack || line.x + static_cast<double>(line.width) > width + kSlack;
  });
}

// The instants a caption is looked at: its start, each position it passes
// through, and a moment before its end (it shows until then).
std::vector<double> SampleTimes(const models::TextEvent& text) {
  const double start = text.StartTime.ToSeconds();
  const double end = text.EndTime.ToSeconds();
  if (!(end > start)) return {};
  const double last = std::max(start, end - 0.001);
  const size_t points = std::max<size_t>(2, text.Position.Values.size());
  std::vector<double> times;
  for (size_t i = 0; i < points; ++i) {
    const double fraction = static_cast<double>(i) / static_cast<double>(points - 1);
    times.push_back(std::min(last, start + (end - start) * fraction));
  }
  return times;
}

}  // namespace

Result<std::vector<CaptionOverflow>> CaptionsOutsideFrame(IFrameCalculator& calculator,
                                                         const models::ResourcesData& resources,
                                                         const models::TimelineData& timeline,
                                                         const models::VideoConfig& settings) {
  std::vector<CaptionOverflow> overflows;
  const double width = static_cast<double>(settings.width);
  const double height = static_cast<double>(settings.height);
  if (width <= 0 || height <= 0) return overflows;
  for (size_t index = 0; index < timeline.Timeline.size(); ++index) {
    const models::Event& event = timeline.Timeline[index];
    if (event.Type != "text" || !event.Text) continue;
    // The caption alone, laid out exactly as a frame of the video lays it out.
    models::TimelineData alone{.Timeline = {event}};
    for (double t : SampleTimes(*event.Text)) {
      auto frame = calculator.CalculateFrameAtTime(t, resources, alone, settings);
      if (!frame) return FailWrap("failed to calculate frame", frame.error());
      bool outside = false;
      for (const models::DrawElement& element : frame->Elements) {
        if (!element.TextStyle) continue;
        auto block = LayoutTextElement(element, width, height);
        if (!block) return FailWrap("failed to lay out a caption", block.error());
        outside = outside || LeavesFrame(*block, width, height);
      }
      if (outside) {
        overflows.push_back({index, t});
        break;
      }
    }
  }
  return overflows;
}

}  // namespace zelk::domain::rendering
