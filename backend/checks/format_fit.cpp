#include <algorithm>
#include <cmath>

#include "backend/checks/check_support.h"
#include "backend/checks/timeline_check.h"
#include "backend/render/safe_area.h"

namespace zelk::checks {

namespace models = domain::models;
using models::Event;
using models::TimelineData;

namespace {

// The width, as a fraction of the frame's, at which a picture of that shape
// covers the whole frame (wider than the frame for a picture taller than it).
double CoveringWidth(double pictureWidth, double pictureHeight, double frameWidth,
                     double frameHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return 1;
  const double pictureShape = pictureWidth / pictureHeight;
  const double frameShape = frameWidth / frameHeight;
  return std::max(1.0, pictureShape / frameShape);
}

}  // namespace

Result<TimelineData> FitToFormat(render::IFrameCalculator& calculator,
                                 const models::ResourcesData& resources,
                                 const TimelineData& timeline,
                                 const models::ProjectSettingData& settings) {
  const models::VideoConfig& video = settings.video;
  const double width = static_cast<double>(video.width);
  const double height = static_cast<double>(video.height);
  TimelineData fitted = timeline;
  if (width <= 0 || height <= 0) return fitted;
  const models::FrameBox safe = render::SafeAreaOf(video).safe;

  for (Event& event : fitted.timeline) {
    const auto span = SpanOf(event);
    if (!span || span->end <= span->start) continue;
    if (event.type == "image" && event.image) {
      // Every picture it shows covers the frame, centred, at rest.
      const TimelineData alone{.timeline = {event}};
      double covering = 0;
      for (int64_t t : render::SampleInstants(span->start, span->end, event.image->resources.size())) {
        for (const models::DrawElement& element :
             ZELK_TRY(FrameAt(calculator, resources, alone, video, t)).elements) {
          if (element.picturePath.empty()) continue;
          covering = std::max(covering, CoveringWidth(element.width, element.height, width, height));
        }
      }
      if (covering <= 0) continue;  // nothing drawn: nothing to fit
      models::ImageEvent& image = *event.image;
      image.size = models::Size{
          .type = "keepAspectByFrameWidth",
          .keepAspectByFrameWidth = models::KeepAspectByFrameWidthConfig{
              .values = List<models::SizeValue>({models::SizeValue{.width = covering}})}};
      image.position = models::Position{
          .anchor = {"top-left", "center"},
          .values = List<models::PositionValue>({models::PositionValue{.x = 0.5, .y = 0.5}})};
    } else if (event.type == "text" && event.text) {
      // Moved (made smaller first, when larger than it) into the safe area.
      models::TextEvent& text = event.text.value();
      const double left = safe.left * width, right = safe.right * width;
      const double top = safe.top * height, bottom = safe.bottom * height;
      for (int pass = 0; pass < 4; ++pass) {
        const TimelineData alone{.timeline = {event}};
        double dx = 0, dy = 0, widest = 0, tallest = 0;
        for (int64_t t : render::SampleInstants(span->start, span->end, text.position.values.size())) {
          for (const render::ElementBox& box :
               ZELK_TRY(TextBoxesAt(calculator, resources, alone, video, t))) {
            widest = std::max(widest, box.width);
            tallest = std::max(tallest, box.height);
            if (box.x < left) dx = std::max(dx, left - box.x);
            if (box.x + box.width > right) dx = std::min(dx, right - (box.x + box.width));
            if (box.y < top) dy = std::max(dy, top - box.y);
            if (box.y + box.height > bottom) dy = std::min(dy, bottom - (box.y + box.height));
          }
        }
        const double room = std::min((right - left) / std::max(widest, 1.0),
                                     (bottom - top) / std::max(tallest, 1.0));
        if (room < 1) {
          text.style.fontSize = std::max<int64_t>(
              1, static_cast<int64_t>(std::floor(static_cast<double>(text.style.fontSize) * room)));
          continue;
        }
        if (std::abs(dx) < 0.5 && std::abs(dy) < 0.5) break;
        for (auto& value : text.position.values) {
          value.x += dx / width;
          value.y += dy / height;
        }
      }
    }
  }
  return fitted;
}

}  // namespace zelk::checks
