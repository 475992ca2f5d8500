/*
 * UpdateTimeline saves under the shared document lock and then announces the timeline. A failed
 * save returns before any event is sent.
 */
#include "backend/usecase/timeline_update.h"

namespace zelk::usecase {

Status TimelineUpdate::UpdateTimeline(const domain::models::TimelineData& timeline) {
  {
    std::lock_guard lock(lock_->mutex);
    ZELK_TRY(timelineRepository_->Save(timeline));
  }
  // The emitter runs after the lock is released, so listeners read the file that was just saved.
  return eventEmitter_->EmitUpdateStateTimeline();
}

std::shared_ptr<TimelineUpdate> NewTimelineUpdate(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<TimelineUpdate>(std::move(timelineRepository), std::move(eventEmitter), std::move(lock));
}

}  // namespace zelk::usecase
