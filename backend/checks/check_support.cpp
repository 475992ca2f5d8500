#include "backend/checks/check_support.h"

#include <algorithm>

namespace zelk::checks {

using namespace render;  // NOLINT(google-build-using-namespace)
namespace models = domain::models;
using models::DrawElement;
using models::Event;
using models::Frame;
using models::TimelineData;

bool BoxesMeet(const ElementBox& a, const ElementBox& b) {
  const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > kSlack && h > kSlack;
}

std::optional<Span> SpanOf(const Event& event) {
  if (event.type == "image" && event.image) {
    return Span{event.image->startTime.ToMilliseconds(), event.image->endTime.ToMilliseconds()};
  }
  if (event.type == "text" && event.text) {
    return Span{event.text->startTime.ToMilliseconds(), event.text->endTime.ToMilliseconds()};
  }
  if (event.type == "audio" && event.audio) {
    return Span{event.audio->startTime.ToMilliseconds(), event.audio->endTime.ToMilliseconds()};
  }
  if (event.type == "text2speech" && event.text2speech) {
    return Span{event.text2speech->startTime.ToMilliseconds(),
                event.text2speech->endTime.ToMilliseconds()};
  }
  return std::nullopt;
}

Result<Frame> FrameAt(IFrameCalculator& calculator, const models::ResourcesData& resources,
                      const TimelineData& timeline, const models::VideoConfig& video, int64_t ms,
                      const FrameExtras& extras) {
  auto frame = calculator.CalculateFrameAtTime(static_cast<double>(ms) / 1000.0, resources,
                                               timeline, video, extras);
  if (!frame && frame.error().SameAs(NoAnimationFrame())) return Frame{};
  if (!frame) return FailWrap("failed to calculate frame", frame.error());
  return frame;
}

Result<std::vector<std::pair<DrawElement, TextBlock>>> TextBlocksOf(
    Frame frame, const models::VideoConfig& video) {
  std::vector<std::pair<DrawElement, TextBlock>> blocks;
  for (DrawElement& element : frame.elements) {
    if (!element.textStyle) continue;
    auto block = LayoutTextElement(element, static_cast<double>(video.width),
                                   static_cast<double>(video.height));
    if (!block) return FailWrap("failed to lay out a caption", block.error());
    if (block->lines.empty()) continue;
    blocks.emplace_back(std::move(element), std::move(*block));
  }
  return blocks;
}

Result<std::vector<std::pair<DrawElement, TextBlock>>> TextBlocksAt(
    IFrameCalculator& calculator, const models::ResourcesData& resources,
    const TimelineData& timeline, const models::VideoConfig& video, int64_t ms,
    const FrameExtras& extras) {
  return TextBlocksOf(ZELK_TRY(FrameAt(calculator, resources, timeline, video, ms, extras)), video);
}

std::vector<ElementBox> BoxesOf(const std::vector<std::pair<DrawElement, TextBlock>>& blocks) {
  std::vector<ElementBox> boxes;
  for (const auto& [element, block] : blocks) boxes.push_back(TextBox(block, *element.textStyle));
  return boxes;
}

Result<std::vector<ElementBox>> TextBoxesAt(IFrameCalculator& calculator,
                                            const models::ResourcesData& resources,
                                            const TimelineData& timeline,
                                            const models::VideoConfig& video, int64_t ms,
                                            const FrameExtras& extras) {
  return BoxesOf(ZELK_TRY(TextBlocksAt(calculator, resources, timeline, video, ms, extras)));
}

}  // namespace zelk::checks
