/*
 * Keeps the undo and redo stacks of a session's timeline in a TimelineHistoryRepository.
 * RecordingTimelineRepository::Save reads the old text, saves, and hands the old text to Replaced
 * when the bytes changed. Replaced pushes that text onto the undo stack and clears redo, and
 * inside an open group only the first save is recorded. Step pops a version, checks it, moves the
 * current texts onto the opposite stack and writes the version back, restoring both stacks when a
 * write fails. Each change of the stacks compares the kept resource files before and after,
 * deletes the ones nothing lists any more, and emits a history-update event.
 */
#include "backend/domain/services/timeline_history.h"

#include <algorithm>

#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/timeline_schema.h"
#include "backend/domain/services/timeline_validation.h"

namespace zelk::domain::services {

using repository::HistoryStack;
using repository::HistoryVersion;

namespace {

// The stored files (relative to the resources folder) of a resources.json text.
std::vector<std::string> FilesListedIn(const std::string& text) {
  std::vector<std::string> files;
  auto resources = models::DecodeJson<models::ResourcesData>(text);
  // A text that does not decode lists no files.
  if (!resources) return files;
  for (const auto& resource : resources->resources) {
    if (const std::string* file = models::StoredFileOf(resource)) files.push_back(*file);
  }
  return files;
}

}  // namespace

TimelineHistory::Group::~Group() {
  // A moved-from group holds null, so each BeginGroup is ended exactly once.
  if (history_) history_->endGroup();
}

TimelineHistory::Group TimelineHistory::BeginGroup() {
  std::lock_guard lock(mutex_);
  // Groups nest by count. For example, two open groups give 2; the first save records and later
  // saves are skipped until both have ended.
  ++openGroups_;
  return Group(this);
}

void TimelineHistory::endGroup() {
  std::lock_guard lock(mutex_);
  // Once the outermost group closes, the next save is recorded again.
  if (--openGroups_ == 0) groupRecorded_ = false;
}

void TimelineHistory::Replaced(const std::string& previous) {
  // keptResources locks `mutex_`, so the kept files are read before the lock is taken and
  // forgotten after it is released; calling them inside it would deadlock.
  const auto before = keptFiles();
  {
    std::lock_guard lock(mutex_);
    // A group that already recorded a version adds nothing more, so one undo returns to the state
    // before the group's first save.
    if (openGroups_ > 0 && groupRecorded_) return;
    // A failed push returns before the redo stack is cleared and before the group is marked, so
    // the next save in the group tries again.
    if (auto pushed = repository_->Push(HistoryStack::Undo, HistoryVersion{previous, {}}); !pushed) {
      Log(LogLevel::Warning, "the timeline change cannot be undone: " + pushed.error().Text());
      return;
    }
    if (auto cleared = repository_->Clear(HistoryStack::Redo); !cleared) {
      Log(LogLevel::Warning,
          "failed to clear the timeline redo history: " + cleared.error().Text());
    }
    if (openGroups_ > 0) groupRecorded_ = true;
  }
  forgetFiles(before);
  announce();
}

Status TimelineHistory::ResourcesReplaced(const std::string& timeline,
                                          const std::string& previousResources) {
  const auto before = keptFiles();
  {
    std::lock_guard lock(mutex_);
    // Unlike Replaced, a failed push is returned to the caller, and open groups do not suppress
    // this step.
    ZELK_TRY(repository_->Push(HistoryStack::Undo, HistoryVersion{timeline, previousResources}));
    if (auto cleared = repository_->Clear(HistoryStack::Redo); !cleared) {
      Log(LogLevel::Warning,
          "failed to clear the timeline redo history: " + cleared.error().Text());
    }
  }
  forgetFiles(before);
  announce();
  return Ok();
}

Result<HistoryStepped> TimelineHistory::Step(repository::TimelineRepository& timeline,
                                             HistoryStack from) {
  const HistoryStack to = from == HistoryStack::Undo ? HistoryStack::Redo : HistoryStack::Undo;
  const auto before = keptFiles();
  bool withResources = false;
  {
    std::lock_guard lock(mutex_);
    // The current text is read before popping: it is what goes onto the opposite stack.
    auto current = ZELK_TRY(timeline.LoadPlain());
    // A stored version is written back only when it is a timeline (and its
    // resources are resources): one that is not (damaged, or put there by
    // something else) is dropped.
    std::optional<HistoryVersion> version;
    // An invalid version is dropped for good (it is not pushed back) and the next one is tried; an
    // empty stack ends the step with Nothing.
    for (;;) {
      version = ZELK_TRY(repository_->Pop(from));
      if (!version.has_value()) return HistoryStepped::Nothing;
      // A removal made before there was any timeline keeps none.
      Status valid = Ok();
      // An empty timeline passes only when the version keeps resources: {"", resources} skips the
      // schema check, while {"", none} fails it.
      if (!version->timeline.empty() || !version->resources) {
        if (auto timelineValid = validateTimelineJSON(version->timeline, models::TimelineSchema());
            !timelineValid) {
          valid = Fail(timelineValid.error());
        }
      }
      if (valid && version->resources) {
        if (!resources_) {
          valid = Fail("no resources to restore");
        } else if (auto decoded = models::DecodeJson<models::ResourcesData>(*version->resources);
                   !decoded) {
          valid = Fail(decoded.error());
        }
      }
      if (valid) break;
      Log(LogLevel::Warning, "skipped a stored timeline version that is not a valid timeline: " +
                                 valid.error().Text());
    }
    withResources = version->resources.has_value();
    HistoryVersion replaced{current, {}};
    // The current resources text is kept only when this version restores resources, so stepping
    // back writes them again.
    if (withResources) replaced.resources = ZELK_TRY(resources_->LoadPlain());
    const auto putBack = [&] { (void)repository_->Push(from, *version); };
    if (auto kept = repository_->Push(to, replaced); !kept) {
      putBack();
      return Fail(kept.error());
    }
    // Removes the entry just pushed onto `to` and returns the version to `from`, leaving both
    // stacks as they were before the step.
    const auto undoStep = [&] {
      (void)repository_->Pop(to);
      putBack();
    };
    if (withResources) {
      // Resources are written first; if the timeline write then fails, the old resources text is
      // written back before the stacks are restored.
      if (auto restored = resources_->SavePlain(*version->resources); !restored) {
        undoStep();
        return Fail(restored.error());
      }
    }
    // A version with an empty timeline restores only resources.json and leaves timeline.json
    // untouched.
    if (version->timeline.empty()) {
      // Nothing to write: the timeline is as it was.
    } else if (auto restored = timeline.SavePlain(version->timeline); !restored) {
      if (withResources) (void)resources_->SavePlain(*replaced.resources);
      undoStep();
      return Fail(restored.error());
    }
  }
  forgetFiles(before);
  announce();
  return withResources ? HistoryStepped::TimelineAndResources : HistoryStepped::Timeline;
}

Result<bool> TimelineHistory::AnyVersionHolds(const std::string& text) {
  std::lock_guard lock(mutex_);
  for (auto stack : {HistoryStack::Undo, HistoryStack::Redo}) {
    auto versions = ZELK_TRY(repository_->Versions(stack));
    for (const auto& version : versions) {
      // Plain substring search on each version's timeline text in both stacks; the kept resources
      // texts are not searched.
      if (version.timeline.find(text) != std::string::npos) return true;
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
  const auto before = keptFiles();
  {
    std::lock_guard lock(mutex_);
    auto undo = ZELK_TRY(repository_->Count(HistoryStack::Undo));
    auto redo = ZELK_TRY(repository_->Count(HistoryStack::Redo));
    // Nothing kept, nothing to say.
    if (undo == 0 && redo == 0) return Ok();
    ZELK_TRY(repository_->Clear(HistoryStack::Undo));
    ZELK_TRY(repository_->Clear(HistoryStack::Redo));
    // The next save inside a still-open group is then recorded, giving it a step to undo to.
    groupRecorded_ = false;
  }
  forgetFiles(before);
  announce();
  return Ok();
}

std::vector<models::Resource> TimelineHistory::keptResources() {
  std::vector<models::Resource> kept;
  // Callers must not hold `mutex_`.
  std::lock_guard lock(mutex_);
  auto texts = repository_->KeptResources();
  if (!texts) {
    Log(LogLevel::Warning, "failed to read the kept resources: " + texts.error().Text());
    return kept;
  }
  for (const auto& text : *texts) {
    auto resources = models::DecodeJson<models::ResourcesData>(text);
    // A kept text that does not decode adds no resources.
    if (!resources) continue;
    kept.insert(kept.end(), resources->resources.begin(), resources->resources.end());
  }
  return kept;
}

std::map<std::string, std::string> TimelineHistory::KeptResourceNames() {
  std::map<std::string, std::string> names;
  // emplace keeps the first name seen when several kept versions list the same id.
  for (const auto& resource : keptResources()) names.emplace(resource.id, resource.name);
  return names;
}

std::vector<std::string> TimelineHistory::keptFiles() {
  std::vector<std::string> files;
  // Without a resources repository nothing is listed, so forgetFiles returns at once.
  if (!resources_) return files;
  for (const auto& resource : keptResources()) {
    if (const std::string* file = models::StoredFileOf(resource)) files.push_back(*file);
  }
  std::sort(files.begin(), files.end());
  // Sorted and deduplicated, since the same resource may be kept by several versions.
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

void TimelineHistory::forgetFiles(const std::vector<std::string>& before) {
  if (before.empty()) return;
  // A file stays while either a kept version or the current resources.json lists it.
  std::vector<std::string> listed = keptFiles();
  auto current = resources_->LoadPlain();
  if (!current) {
    // Not knowing what the project lists, nothing may go.
    Log(LogLevel::Warning, "the removed resources' files are kept: " + current.error().Text());
    return;
  }
  for (auto& file : FilesListedIn(*current)) listed.push_back(std::move(file));
  for (const auto& file : before) {
    if (std::find(listed.begin(), listed.end(), file) != listed.end()) continue;
    // A stored path such as "images/a.png" is split at its first slash into "images" and "a.png";
    // a path without a slash is never deleted.
    const auto slash = file.find('/');
    if (slash == std::string::npos) continue;
    if (auto removed = resources_->DeleteResourceRawFile(file.substr(0, slash), file.substr(slash + 1));
        !removed) {
      Log(LogLevel::Warning, "failed to remove a removed resource's file: " + removed.error().Text());
    }
  }
}

void TimelineHistory::announce() {
  // A failed emit is only logged: the history change has already happened.
  if (auto emitted = eventEmitter_->EmitUpdateStateTimelineHistory(); !emitted) {
    Log(LogLevel::Warning,
        "failed to emit timeline history update event: " + emitted.error().Text());
  }
}

Status RecordingTimelineRepository::Save(const models::TimelineData& timeline) {
  // The old text is read before saving; if that read fails, the save still happens but goes
  // unrecorded.
  auto previous = stored_->LoadPlain();
  ZELK_TRY(stored_->Save(timeline));
  if (!previous) {
    Log(LogLevel::Warning, "the timeline change cannot be undone: " + previous.error().Text());
    return Ok();
  }
  // A timeline saved where none existed has nothing to go back to.
  if (previous->empty()) return Ok();
  // The saved text is read back and compared, so a save that writes identical bytes adds no undo
  // step; if this read fails, the change is recorded.
  auto current = stored_->LoadPlain();
  if (current && *current == *previous) return Ok();
  history_->Replaced(*previous);
  return Ok();
}

std::shared_ptr<TimelineHistory> NewTimelineHistory(
    std::shared_ptr<repository::TimelineHistoryRepository> repository,
    std::shared_ptr<system::IEventEmitter> eventEmitter,
    std::shared_ptr<repository::ResourcesRepository> resources) {
  return std::make_shared<TimelineHistory>(std::move(repository), std::move(eventEmitter),
                                           std::move(resources));
}

std::shared_ptr<repository::TimelineRepository> NewRecordingTimelineRepository(
    std::shared_ptr<repository::TimelineRepository> stored,
    std::shared_ptr<TimelineHistory> history) {
  return std::make_shared<RecordingTimelineRepository>(std::move(stored), std::move(history));
}

}  // namespace zelk::domain::services
