#include "backend/domain/services/timeline_history.h"

#include "backend/base/log.h"
#include "backend/domain/models/timeline_schema.h"
#include "backend/domain/services/timeline_validation.h"

namespace zelk::domain::services {

using repository::HistoryStack;

TimelineHistory::Group::~Group() {
  if (history_) history_->endGroup();
}

TimelineHistory::Group TimelineHistory::BeginGroup() {
  std::lock_guard lock(mutex_);
  ++openGroups_;
  return Group(this);
}

void TimelineHistory::endGroup() {
  std::lock_guard lock(mutex_);
  if (--openGroups_ == 0) groupRecorded_ = false;
}

void TimelineHistory::Replaced(const std::string& previous) {
  {
    std::lock_guard lock(mutex_);
    if (openGroups_ > 0 && groupRecorded_) return;
    if (auto pushed = repository_->Push(HistoryStack::Undo, previous); !pushed) {
      Log(LogLevel::Warning, "the timeline change cannot be undone: " + pushed.error().Text());
      return;
    }
    if (auto cleared = repository_->Clear(HistoryStack::Redo); !cleared) {
      Log(LogLevel::Warning,
          "failed to clear the timeline redo history: " + cleared.error().Text());
    }
    if (openGroups_ > 0) groupRecorded_ = true;
  }
  announce();
}

Result<bool> TimelineHistory::Step(repository::TimelineRepository& timeline, HistoryStack from) {
  const HistoryStack to = from == HistoryStack::Undo ? HistoryStack::Redo : HistoryStack::Undo;
  {
    std::lock_guard lock(mutex_);
    auto current = ZELK_TRY(timeline.LoadPlain());
    // A stored version is written back only when it is a timeline: a file
    // that is not (damaged, or put there by something else) is dropped.
    std::optional<std::string> version;
    for (;;) {
      version = ZELK_TRY(repository_->Pop(from));
      if (!version.has_value()) return false;
      auto valid = validateTimelineJSON(*version, models::TimelineSchema());
      if (valid) break;
      Log(LogLevel::Warning, "skipped a stored timeline version that is not a valid timeline: " +
                                 valid.error().Text());
    }
    const auto putBack = [&] { (void)repository_->Push(from, *version); };
    if (auto kept = repository_->Push(to, current); !kept) {
      putBack();
      return Fail(kept.error());
    }
    if (auto restored = timeline.SavePlain(*version); !restored) {
      (void)repository_->Pop(to);
      putBack();
      return Fail(restored.error());
    }
  }
  announce();
  return true;
}

Result<bool> TimelineHistory::AnyVersionHolds(const std::string& text) {
  std::lock_guard lock(mutex_);
  for (auto stack : {HistoryStack::Undo, HistoryStack::Redo}) {
    auto versions = ZELK_TRY(repository_->Versions(stack));
    for (const auto& version : versions) {
      if (version.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

Result<TimelineHistoryState> TimelineHistory::State() {
  std::lock_guard lock(mutex_);
  auto undo = ZELK_TRY(repository_->Count(HistoryStack::Undo));
  auto redo = ZELK_TRY(repository_->Count(HistoryStack::Redo));
  return TimelineHistoryState{static_cast<int64_t>(undo), static_cast<int64_t>(redo)};
}

Status TimelineHistory::Reset() {
  {
    std::lock_guard lock(mutex_);
    auto undo = ZELK_TRY(repository_->Count(HistoryStack::Undo));
    auto redo = ZELK_TRY(repository_->Count(HistoryStack::Redo));
    // Nothing kept, nothing to say.
    if (undo == 0 && redo == 0) return Ok();
    ZELK_TRY(repository_->Clear(HistoryStack::Undo));
    ZELK_TRY(repository_->Clear(HistoryStack::Redo));
    groupRecorded_ = false;
  }
  announce();
  return Ok();
}

void TimelineHistory::announce() {
  if (auto emitted = eventEmitter_->EmitUpdateStateTimelineHistory(); !emitted) {
    Log(LogLevel::Warning,
        "failed to emit timeline history update event: " + emitted.error().Text());
  }
}

Status RecordingTimelineRepository::Save(const models::TimelineData& timeline) {
  auto previous = stored_->LoadPlain();
  ZELK_TRY(stored_->Save(timeline));
  if (!previous) {
    Log(LogLevel::Warning, "the timeline change cannot be undone: " + previous.error().Text());
    return Ok();
  }
  // A timeline saved where none existed has nothing to go back to.
  if (previous->empty()) return Ok();
  auto current = stored_->LoadPlain();
  if (current && *current == *previous) return Ok();
  history_->Replaced(*previous);
  return Ok();
}

std::shared_ptr<TimelineHistory> NewTimelineHistory(
    std::shared_ptr<repository::TimelineHistoryRepository> repository,
    std::shared_ptr<system::IEventEmitter> eventEmitter) {
  return std::make_shared<TimelineHistory>(std::move(repository), std::move(eventEmitter));
}

std::shared_ptr<repository::TimelineRepository> NewRecordingTimelineRepository(
    std::shared_ptr<repository::TimelineRepository> stored,
    std::shared_ptr<TimelineHistory> history) {
  return std::make_shared<RecordingTimelineRepository>(std::move(stored), std::move(history));
}

}  // namespace zelk::domain::services
