/*
 * Undo and Redo both go through step. step asks the shared history to move one version from the
 * named stack into the timeline repository, under the session document lock, and then tells
 * listeners what changed. Resource events go out before the timeline event, and the answer is the
 * history state read after the step.
 */
#include "backend/usecase/timeline_history_use_cases.h"

namespace zelk::usecase {

using domain::repository::HistoryStack;
using domain::services::HistoryStepped;
using domain::services::TimelineHistoryState;

Result<TimelineHistoryState> TimelineHistoryStep::Undo() { return step(HistoryStack::Undo); }

Result<TimelineHistoryState> TimelineHistoryStep::Redo() { return step(HistoryStack::Redo); }

Result<TimelineHistoryState> TimelineHistoryStep::step(HistoryStack from) {
  HistoryStepped stepped = HistoryStepped::Nothing;
  {
    std::lock_guard lock(lock_->mutex);
    stepped = ZELK_TRY(history_->Step(*timelineRepository_, from));
  }
  // The lock covers only the history step, so events are sent after it is released. When the step
  // reports Nothing, no event is sent, but the state is still returned.
  if (stepped == HistoryStepped::TimelineAndResources) {
    ZELK_TRY(eventEmitter_->EmitUpdateStateResources());
  }
  if (stepped != HistoryStepped::Nothing) ZELK_TRY(eventEmitter_->EmitUpdateStateTimeline());
  return history_->State();
}

std::shared_ptr<TimelineHistoryStep> NewTimelineHistoryStep(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::services::TimelineHistory> history,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<TimelineHistoryStep>(std::move(timelineRepository), std::move(history),
                                               std::move(eventEmitter), std::move(lock));
}

}  // namespace zelk::usecase
