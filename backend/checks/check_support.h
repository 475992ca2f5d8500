#pragma once

// What the checks and their quick fixes share: when an event is on show, and
// the frames and caption boxes of a timeline at an instant, as drawn.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/frame.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/render/caption_bounds.h"
#include "backend/render/element_drawing.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/text_layout.h"

namespace zelk::checks {

// Half a pixel of slack: a line that touches the edge still fits.
constexpr double kSlack = 0.5;

struct Span {
  int64_t start = 0;
  int64_t end = 0;
};

// The time an event is on screen (or, for speech, heard).
std::optional<Span> SpanOf(const domain::models::Event& event);

// Whether two drawn boxes share more than a sliver.
bool BoxesMeet(const render::ElementBox& a, const render::ElementBox& b);

// The frame of `timeline` at an instant; an animation with no frame there
// draws nothing.
Result<domain::models::Frame> FrameAt(render::IFrameCalculator& calculator,
                                      const domain::models::ResourcesData& resources,
                                      const domain::models::TimelineData& timeline,
                                      const domain::models::VideoConfig& video, int64_t ms,
                                      const render::FrameExtras& extras = {});

// The text elements of a frame laid out as they are drawn, on a frame of the
// project's size.
Result<std::vector<std::pair<domain::models::DrawElement, render::TextBlock>>> TextBlocksOf(
    domain::models::Frame frame, const domain::models::VideoConfig& video);

// The text elements of `timeline` at an instant laid out as they are drawn,
// on a frame of the project's size.
Result<std::vector<std::pair<domain::models::DrawElement, render::TextBlock>>> TextBlocksAt(
    render::IFrameCalculator& calculator, const domain::models::ResourcesData& resources,
    const domain::models::TimelineData& timeline, const domain::models::VideoConfig& video,
    int64_t ms, const render::FrameExtras& extras = {});

// The drawn boxes of laid out text elements.
std::vector<render::ElementBox> BoxesOf(
    const std::vector<std::pair<domain::models::DrawElement, render::TextBlock>>& blocks);

// The drawn boxes of those text elements.
Result<std::vector<render::ElementBox>> TextBoxesAt(render::IFrameCalculator& calculator,
                                                    const domain::models::ResourcesData& resources,
                                                    const domain::models::TimelineData& timeline,
                                                    const domain::models::VideoConfig& video,
                                                    int64_t ms,
                                                    const render::FrameExtras& extras = {});

// Moves every position of a caption by fractions of the frame.
void MoveCaption(domain::models::TextEvent& text, double dx, double dy);

// Moves a caption (made smaller first where it is larger than `area`) until
// every box it draws over its time lies inside `area`, a rectangle of the
// project's pixels; a caption that had to move ends `margin` pixels inside.
[[nodiscard]] Status FitCaptionInside(render::IFrameCalculator& calculator,
                                      const domain::models::ResourcesData& resources,
                                      domain::models::Event& event,
                                      const domain::models::VideoConfig& video,
                                      const render::ElementBox& area, double margin);

}  // namespace zelk::checks
