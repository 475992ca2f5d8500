/*
 * Builds a corrected copy of a timeline for one reported problem, or nothing when no certain step
 * applies. QuickFix first drops codes without a quick fix, then handles frame.empty by pulling
 * later events earlier over the empty stretch. Caption problems edit only the text event the
 * problem names: a contrasting background, a move inside the frame through FitCaptionInside, or a
 * vertical move off the caption it covers. The input timeline is taken by const reference; every
 * edit goes to the copy that is returned.
 */
#include <algorithm>
#include <cmath>

#include "backend/checks/check_support.h"
#include "backend/checks/problem_codes.h"
#include "backend/checks/timeline_check.h"

namespace zelk::checks {

using namespace render;  // NOLINT(google-build-using-namespace)
namespace models = domain::models;
using models::Event;
using models::TimelineData;

namespace {

// Times are clamped at zero, so a time of 300 ms shifted by 500 becomes 0 rather than negative.
void ShiftTime(domain::TimeFormat& time, int64_t by) {
  time = domain::TimeFormat::FromMilliseconds(std::max<int64_t>(0, time.ToMilliseconds() - by));
}

// Every event that starts at or after `from` moves `by` milliseconds earlier.
void CloseGap(TimelineData& timeline, int64_t from, int64_t by) {
  // Only events starting at or after `from` move; an event that starts earlier keeps its times, as
  // does one without a span.
  for (Event& event : timeline.timeline) {
    const auto span = SpanOf(event);
    if (!span || span->start < from) continue;
    if (event.image) {
      ShiftTime(event.image->startTime, by);
      ShiftTime(event.image->endTime, by);
      // Picture entries carry their own start times and move with the event, so each keeps its
      // place inside it.
      for (auto& entry : event.image->resources) ShiftTime(entry.startTime, by);
    }
    if (event.text) {
      ShiftTime(event.text->startTime, by);
      ShiftTime(event.text->endTime, by);
    }
    if (event.audio) {
      ShiftTime(event.audio->startTime, by);
      ShiftTime(event.audio->endTime, by);
    }
    if (event.text2speech) {
      ShiftTime(event.text2speech->startTime, by);
      ShiftTime(event.text2speech->endTime, by);
      // The voice's own times move too, since the speech checks read when a line is heard from
      // them.
      if (event.text2speech->audio) {
        ShiftTime(event.text2speech->audio->startTime, by);
        ShiftTime(event.text2speech->audio->endTime, by);
      }
    }
  }
}

}  // namespace

Result<std::optional<TimelineData>> QuickFix(IFrameCalculator& calculator,
                                             const models::ResourcesData& resources,
                                             const TimelineData& timeline,
                                             const models::ProjectSettingData& settings,
                                             const TimelineProblem& problem) {
  // Any code whose Mend is not Quick gets no fix.
  if (!HasQuickFix(problem.code)) return std::nullopt;
  TimelineData fixed = timeline;
  const models::VideoConfig& video = settings.video;
  const double width = static_cast<double>(video.width), height = static_cast<double>(video.height);
  if (problem.code == problems::FrameEmpty.name) {
    if (problem.endMs <= problem.startMs) return std::nullopt;
    // For example, an empty stretch 2000 to 3000 ms moves every event starting at 3000 or later
    // 1000 ms earlier, so the next one starts at 2000.
    CloseGap(fixed, problem.endMs, problem.endMs - problem.startMs);
    return fixed;
  }
  // An event number outside the timeline, such as the -1 of problems not tied to one event, gives
  // no fix.
  if (problem.event < 0 || static_cast<size_t>(problem.event) >= fixed.timeline.size())
    return std::nullopt;
  Event& event = fixed.timeline[static_cast<size_t>(problem.event)];
  if (event.type != "text" || !event.text || width <= 0 || height <= 0) return std::nullopt;
  models::TextEvent& text = *event.text;
  const Span span = *SpanOf(event);
  if (span.end <= span.start) return std::nullopt;
  // A little room between a moved caption and the edge or caption it left.
  const double margin = 0.02 * height;

  if (problem.code == problems::TextLowContrast.name) {
    auto color = ParseTextColor(text.style.fontColor);
    if (!color) return std::nullopt;
    // A light font gets a black box and a dark one a white box; pure yellow has luminance 0.2126 +
    // 0.7152 = 0.93, above 0.18, so its box is black.
    text.style.backgroundColor = RelativeLuminance(*color) > 0.18 ? "000000" : "FFFFFF";
    return fixed;
  }
  if (problem.code == problems::TextOutsideFrame.name) {
    // Moved inside where it leaves the frame the most; made smaller first
    // when it is larger than the frame itself.
    ZELK_TRY(FitCaptionInside(calculator, resources, event, video,
                              {.x = 0, .y = 0, .width = width, .height = height}, margin));
    return fixed;
  }
  if (problem.code == problems::TextOverlap.name) {
    // Moved above the caption it covers when there is room, else below it.
    const int64_t middle = (problem.startMs + problem.endMs) / 2;
    const TimelineData alone{.timeline = {event}};
    const auto own = ZELK_TRY(TextBoxesAt(calculator, resources, alone, video, middle));
    if (own.empty()) return std::nullopt;
    TimelineData others = timeline;
    // The caption is removed by its index before the filter runs, while that index still matches
    // the copy of the timeline.
    others.timeline.erase(others.timeline.begin() + problem.event);
    std::erase_if(others.timeline, [](const Event& other) {
      return other.type != "text" && other.type != "text2speech";
    });
    const auto covered =
        ZELK_TRY(TextBoxesAt(calculator, resources, others, video, middle, ExtrasOf(settings)));
    // The caption's vertical extent across all its boxes, so the move clears every line it draws.
    double ownTop = own[0].y, ownBottom = own[0].y + own[0].height;
    for (const ElementBox& box : own) {
      ownTop = std::min(ownTop, box.y);
      ownBottom = std::max(ownBottom, box.y + box.height);
    }
    std::optional<ElementBox> hit;
    // When several boxes are hit, the last one met in drawing order is the one moved away from.
    for (const ElementBox& box : covered) {
      if (std::ranges::any_of(own, [&](const ElementBox& mine) { return BoxesMeet(mine, box); }))
        hit = box;
    }
    if (!hit) return std::nullopt;
    // With own 800 to 900, hit 850 to 950 and margin 38.4, up is -88.4, which puts the caption's
    // bottom 38.4 above the hit's top; down is 188.4, which puts its top 38.4 below the hit's
    // bottom.
    const double up = hit->y - margin - ownBottom;
    const double down = hit->y + hit->height + margin - ownTop;
    if (ownTop + up >= 0) {
      // MoveCaption takes fractions of the frame, so the pixel distance is divided by its height.
      MoveCaption(text, 0, up / height);
    } else if (ownBottom + down <= height) {
      MoveCaption(text, 0, down / height);
    } else {
      // Neither position fits inside the frame, so no fix is offered.
      return std::nullopt;
    }
    return fixed;
  }
  // Quick codes without a branch here, such as speech.masked, are mended elsewhere.
  return std::nullopt;
}

}  // namespace zelk::checks
