#include "backend/usecase/timeline_history_use_cases.h"

namespace zelk::usecase {

using domain::repository::HistoryStack;
using domain::services::TimelineHistoryState;

Result<TimelineHistoryState> TimelineHistoryStep::Undo() { return step(HistoryStack::Undo); }

Result<TimelineHistoryState> TimelineHistoryStep::Redo() { return step(HistoryStack::Redo); }

Result<TimelineHistoryState> TimelineHistoryStep::step(HistoryStack from) {
  bool changed = false;
  {
    std::lock_guard lock(lock_->mutex);
    auto stepped = history_->Step(*timelineRepository_, from);
    if (!stepped) return Fail(stepped.error());
    changed = *stepped;
  }
  if (changed) ZELK_TRY(eventEmitter_->EmitUpdateStateTimeline());
  return history_->State();
}

}  // namespace zelk::usecase
