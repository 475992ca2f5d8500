/*
 * Helpers for checks that measure where captions land on screen. An event gives a millisecond
 * span, the frame calculator gives the elements drawn at an instant, text elements are laid out
 * into blocks, and blocks become boxes. FitCaptionInside chains these steps to keep one caption
 * inside an area, changing the event's font size and position keyframes in place.
 */
#include "backend/checks/check_support.h"

#include <algorithm>
#include <cmath>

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
  // The overlap must exceed kSlack on both axes, so boxes that only touch do not meet; a box at x
  // 0..100 and one at x 50..200 overlap by 50 in width.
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
  // A NoAnimationFrame error means nothing is on screen at that instant, so it gives an empty
  // frame rather than a failure.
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
  // The textStyle dereference relies on TextBlocksOf keeping only elements that have a text style.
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

void MoveCaption(models::TextEvent& text, double dx, double dy) {
  // Every position keyframe moves by the same amount, so the caption keeps its motion and shifts
  // as a whole.
  for (auto& value : text.position.values) {
    value.x += dx;
    value.y += dy;
  }
}

Status FitCaptionInside(IFrameCalculator& calculator, const models::ResourcesData& resources,
                        Event& event, const models::VideoConfig& video, const ElementBox& area,
                        double margin) {
  const auto span = SpanOf(event);
  if (!event.text || !span || span->end <= span->start) return Ok();
  models::TextEvent& text = *event.text;
  const double width = static_cast<double>(video.width);
  const double height = static_cast<double>(video.height);
  for (int pass = 0; pass < 4; ++pass) {
    // The caption is measured alone, at instants sampled across its span, so other events add no
    // boxes.
    const TimelineData alone{.timeline = {event}};
    // How far the caption runs past each side of the area, and its largest box.
    double left = 0, right = 0, top = 0, bottom = 0, widest = 0, tallest = 0;
    for (int64_t t : SampleInstants(span->start, span->end, text.position.values.size())) {
      for (const ElementBox& box : ZELK_TRY(TextBoxesAt(calculator, resources, alone, video, t))) {
        left = std::max(left, area.x - box.x);
        right = std::max(right, box.x + box.width - (area.x + area.width));
        top = std::max(top, area.y - box.y);
        bottom = std::max(bottom, box.y + box.height - (area.y + area.height));
        widest = std::max(widest, box.width);
        tallest = std::max(tallest, box.height);
      }
    }
    if (left <= kSlack && right <= kSlack && top <= kSlack && bottom <= kSlack) return Ok();
    // room is the scale that fits the largest box inside the area less a margin on each side. With
    // area width 1000, margin 20 and widest box 1200, room is 960/1200 = 0.8, so font size 50
    // becomes 40 and the next pass measures again.
    const double room = std::min((area.width - 2 * margin) / std::max(widest, 1.0),
                                 (area.height - 2 * margin) / std::max(tallest, 1.0));
    if (room < 1) {
      text.style.fontSize = std::max<int64_t>(
          1, static_cast<int64_t>(std::floor(static_cast<double>(text.style.fontSize) * room)));
      continue;
    }
    // A left overflow is handled before a right one, and a top overflow before a bottom one. With
    // margin 20, a box 50 px past the left edge moves 70 px right, passed on divided by the video
    // width.
    const double dx = left > kSlack ? left + margin : right > kSlack ? -(right + margin) : 0;
    const double dy = top > kSlack ? top + margin : bottom > kSlack ? -(bottom + margin) : 0;
    MoveCaption(text, dx / width, dy / height);
  }
  return Ok();
}

}  // namespace zelk::checks
