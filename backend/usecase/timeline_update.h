#pragma once

#include <memory>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/timeline_repository.h"
#include "backend/domain/infrastructure/system/event_emitter.h"
#include "backend/domain/services/session_document_lock.h"

namespace zelk::usecase {

// Stores a session's timeline.json as received, under the session's document lock,
// and announces the change. Errors of the repository and the emitter are
// returned unchanged.
class TimelineUpdate {
 public:
  TimelineUpdate(std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
                 std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                 std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : timelineRepository_(std::move(timelineRepository)), eventEmitter_(std::move(eventEmitter)), lock_(std::move(lock)) {}
  [[nodiscard]] Status UpdateTimeline(const domain::models::TimelineData& timeline);

 private:
  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<TimelineUpdate> NewTimelineUpdate(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

}  // namespace zelk::usecase
