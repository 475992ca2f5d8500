#include <algorithm>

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
      // Moved (made smaller first, when larger than it) into the safe area,
      // a little inside its edges as a caption moved inside the frame is.
      ZELK_TRY(FitCaptionInside(calculator, resources, event, video,
                                {.x = safe.left * width,
                                 .y = safe.top * height,
                                 .width = (safe.right - safe.left) * width,
                                 .height = (safe.bottom - safe.top) * height},
                                0.02 * height));
    }
  }
  return fitted;
}

}  // namespace zelk::checks
