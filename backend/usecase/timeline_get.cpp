/*
 * Factory that wraps the given timeline repository in a shared TimelineGet.
 */
#include "backend/usecase/timeline_get.h"

namespace zelk::usecase {

std::shared_ptr<TimelineGet> NewTimelineGet(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository) {
  return std::make_shared<TimelineGet>(std::move(timelineRepository));
}

}  // namespace zelk::usecase
