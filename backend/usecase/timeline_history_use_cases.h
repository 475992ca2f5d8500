#pragma once

#include <memory>

#include "backend/base/error.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/services/session_document_lock.h"
#include "backend/domain/services/timeline_history.h"

namespace zelk::usecase {

// Undo or redo one change of the timeline: the earlier (or later) version of
// timeline.json is written back byte for byte and the page told to reload it.
// Answers the history as it is afterwards; with nothing to undo or redo it
// changes nothing.
class TimelineHistoryStep {
 public:
  TimelineHistoryStep(std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
                      std::shared_ptr<domain::services::TimelineHistory> history,
                      std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                      std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : timelineRepository_(std::move(timelineRepository)),
        history_(std::move(history)),
        eventEmitter_(std::move(eventEmitter)),
        lock_(std::move(lock)) {}

  [[nodiscard]] Result<domain::services::TimelineHistoryState> Undo();
  [[nodiscard]] Result<domain::services::TimelineHistoryState> Redo();
  [[nodiscard]] Result<domain::services::TimelineHistoryState> GetTimelineHistory() {
    return history_->State();
  }

 private:
  Result<domain::services::TimelineHistoryState> step(domain::repository::HistoryStack from);

  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository_;
  std::shared_ptr<domain::services::TimelineHistory> history_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<TimelineHistoryStep> NewTimelineHistoryStep(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::services::TimelineHistory> history,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

}  // namespace zelk::usecase
