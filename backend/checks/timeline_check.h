#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/checks/problem_codes.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/render/audio_maker.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"

namespace zelk::checks {

namespace models = domain::models;

// Something about a timeline a viewer would notice: a caption off the frame,
// two captions on top of each other, a black stretch, speech drowned by
// music. `code` names the kind (a name of problem_codes.h), `values` what the
// page and the model need to explain it; times are milliseconds of the video and
// `event` the event's place in the timeline (-1 when no one event is meant).
struct TimelineProblem {
  std::string code;
  std::string severity;  // "error", "warning" or "hint"
  int64_t startMs = 0;
  int64_t endMs = 0;
  int64_t event = -1;
  ErrorValues values;
};

// What the checks look at beyond the documents.
struct CheckContext {
  render::IFrameCalculator& calculator;
  // Draws frames for the checks that look at pixels; none skips them.
  const render::FrameMaker* frameMaker = nullptr;
  // Whether a resource's file is there to be read.
  std::function<bool(const models::Resource&)> present;
  // The name a resource the project no longer lists had (one removed while
  // undo can bring it back); none when unknown.
  std::function<std::optional<std::string>(const std::string& id)> formerName;
  // Mixes the sound of a timeline (the events whose resources are there) and
  // measures its speech against the rest over each span (one level per span,
  // in order; none when there is nothing to compare); none skips the mix
  // check.
  std::function<Result<std::vector<render::MixLevel>>(const models::TimelineData&,
                                                      const std::vector<render::MixSpan>&)>
      measureMix;
};

// The thresholds the checks apply.
inline constexpr double kMinimumContrast = 3.0;         // WCAG ratio for large text
inline constexpr double kMinimumGlyphHeight = 0.025;    // of the frame's height
inline constexpr double kReadingRate = 17;              // characters a second
inline constexpr double kReadingRateCjk = 8;            // for Japanese and Chinese
inline constexpr int64_t kLongestEmptyStretchMs = 500;  // shorter black stretches pass
inline constexpr double kLargestUpscale = 1.5;          // drawn size over own pixels
inline constexpr double kSpeechHeadroomDb = 10;         // the rest stays this far below speech

// What drowns a voiced line, from its level in the mix, and how far to
// lower it: the loudest other sound (`sound`, its place in the level's
// sounds) lowered by `lowerDb` whole decibels brings everything under the
// voice `headroom` dB below it. When lowering that one alone cannot, it and
// the `together` other sounds are all lowered by `lowerDb`. None when the
// voice is clear, or nothing heard can be named.
struct Masking {
  size_t sound = 0;
  int64_t lowerDb = 0;
  int64_t together = 0;
};
[[nodiscard]] std::optional<Masking> MaskingOf(const render::MixLevel& level, double headroom);

// Every problem of the timeline, ordered by time, then event.
[[nodiscard]] Result<std::vector<TimelineProblem>> CheckTimeline(
    const CheckContext& context, const models::ResourcesData& resources,
    const models::TimelineData& timeline, const models::ProjectSettingData& settings);

// The timeline with one problem mended where the mend is certain (the kinds
// with Mend::Quick in problem_codes.h): a caption moved (or made smaller) to
// lie inside the frame, a caption moved off the one it covers, a box behind a
// caption that is hard to read, an empty stretch closed by moving every later
// event earlier. Empty when the problem has no such mend (or it is one of the
// project's settings, not the timeline's).
[[nodiscard]] Result<std::optional<models::TimelineData>> QuickFix(
    render::IFrameCalculator& calculator, const models::ResourcesData& resources,
    const models::TimelineData& timeline, const models::ProjectSettingData& settings,
    const TimelineProblem& problem);

// The timeline fitted to the project's frame, as after a change of format:
// every picture and clip covers the frame, centred and at rest, and every
// caption lies inside the safe area (made smaller where it is larger).
[[nodiscard]] Result<models::TimelineData> FitToFormat(render::IFrameCalculator& calculator,
                                                       const models::ResourcesData& resources,
                                                       const models::TimelineData& timeline,
                                                       const models::ProjectSettingData& settings);

// A problem in one English sentence, from its code and values (for the
// command line and the model; the page words them in the user's language).
[[nodiscard]] std::string DescribeProblem(const TimelineProblem& problem);

// The relative luminance of an sRGB colour (0 black … 1 white) and the
// contrast ratio of two luminances (1 … 21), as WCAG defines them.
[[nodiscard]] double RelativeLuminance(const render::Rgb& color);
[[nodiscard]] double ContrastRatio(double first, double second);

}  // namespace zelk::checks
