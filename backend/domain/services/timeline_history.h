#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/timeline_history_repository.h"
#include "backend/domain/ports/timeline_repository.h"

namespace zelk::domain::services {

// How far the user can go back and forward.
struct TimelineHistoryState {
  int64_t undo = 0;
  int64_t redo = 0;
};

// What one undo or redo wrote back.
enum class HistoryStepped { Nothing, Timeline, TimelineAndResources };

// The undo and redo history of one session's timeline. Every change of
// timeline.json passes through the session's RecordingTimelineRepository,
// which hands the replaced version to `Replaced`; undo puts it back.
//
// A request that saves the timeline several times (an AI request stores the
// model's timeline, then the voiced one, then the re-timed one) opens a group
// for its whole length, so that one undo returns to the version before the
// request. Saves made by anyone while a group is open belong to it.
//
// Removing a resource is a step too: it keeps the resources.json from before,
// and the removed resource's file stays in the resources folder for as long
// as any kept version lists it (then it goes).
class TimelineHistory {
 public:
  TimelineHistory(std::shared_ptr<repository::TimelineHistoryRepository> repository,
                  std::shared_ptr<system::IEventEmitter> eventEmitter,
                  std::shared_ptr<repository::ResourcesRepository> resources = nullptr)
      : repository_(std::move(repository)),
        eventEmitter_(std::move(eventEmitter)),
        resources_(std::move(resources)) {}

  // Open while it lives.
  class Group {
   public:
    explicit Group(TimelineHistory* history) : history_(history) {}
    Group(Group&& other) noexcept : history_(other.history_) { other.history_ = nullptr; }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    Group& operator=(Group&&) = delete;
    ~Group();

   private:
    TimelineHistory* history_;
  };
  [[nodiscard]] Group BeginGroup();

  // timeline.json was replaced; `previous` is the text it held. A new change
  // forgets what could be redone. Failures are logged: they never undo a save.
  void Replaced(const std::string& previous);

  // resources.json was replaced (a resource removed) while the timeline held
  // `timeline`; `previousResources` is the text it held. One step, like any
  // change. The caller holds the session's document lock.
  [[nodiscard]] Status ResourcesReplaced(const std::string& timeline,
                                         const std::string& previousResources);

  // Undo (from the undo stack) or redo (from the redo stack): writes the newest
  // version of that stack as timeline.json (and resources.json, when it keeps
  // one), byte for byte, and keeps the texts it replaces on the other stack.
  // The caller holds the session's document lock.
  [[nodiscard]] Result<HistoryStepped> Step(repository::TimelineRepository& timeline,
                                            repository::HistoryStack from);

  [[nodiscard]] Result<TimelineHistoryState> State();

  // The names of the resources the kept versions list, by id.
  [[nodiscard]] std::map<std::string, std::string> KeptResourceNames();

  // True when any stored version (to undo or redo to) holds `text`.
  [[nodiscard]] Result<bool> AnyVersionHolds(const std::string& text);
  // Forgets every earlier and later version: the history of a project starts
  // at the state it is opened (or made) in. Announced like any change, when
  // there was anything to forget.
  [[nodiscard]] Status Reset();

 private:
  void endGroup();
  void announce();
  // The resources the kept versions list (one kept by several, several times).
  std::vector<models::Resource> keptResources();
  // The stored files of the resources the kept versions list.
  std::vector<std::string> keptFiles();
  // Removes the files in `before` that neither resources.json nor a kept
  // version lists any longer.
  void forgetFiles(const std::vector<std::string>& before);

  std::mutex mutex_;
  int openGroups_ = 0;
  bool groupRecorded_ = false;
  std::shared_ptr<repository::TimelineHistoryRepository> repository_;
  std::shared_ptr<system::IEventEmitter> eventEmitter_;
  std::shared_ptr<repository::ResourcesRepository> resources_;
};

std::shared_ptr<TimelineHistory> NewTimelineHistory(
    std::shared_ptr<repository::TimelineHistoryRepository> repository,
    std::shared_ptr<system::IEventEmitter> eventEmitter,
    std::shared_ptr<repository::ResourcesRepository> resources = nullptr);

// The session's timeline repository: the stored one, with every change that
// replaces an existing timeline.json recorded in the history. It is the one
// place every save passes (the timeline editor, the AI requests, the speech
// completion and its re-timing), so none escapes undo.
class RecordingTimelineRepository final : public repository::TimelineRepository {
 public:
  RecordingTimelineRepository(std::shared_ptr<repository::TimelineRepository> stored,
                              std::shared_ptr<TimelineHistory> history)
      : stored_(std::move(stored)), history_(std::move(history)) {}

  [[nodiscard]] Result<std::optional<models::TimelineData>> Load() override {
    return stored_->Load();
  }
  [[nodiscard]] Result<std::string> LoadPlain() override { return stored_->LoadPlain(); }
  [[nodiscard]] Status Save(const models::TimelineData& timeline) override;
  // Not recorded: it is how the history itself restores a version.
  [[nodiscard]] Status SavePlain(const std::string& text) override {
    return stored_->SavePlain(text);
  }
  [[nodiscard]] Result<int64_t> ModifiedAt() override { return stored_->ModifiedAt(); }

 private:
  std::shared_ptr<repository::TimelineRepository> stored_;
  std::shared_ptr<TimelineHistory> history_;
};

std::shared_ptr<repository::TimelineRepository> NewRecordingTimelineRepository(
    std::shared_ptr<repository::TimelineRepository> stored,
    std::shared_ptr<TimelineHistory> history);

}  // namespace zelk::domain::services
