/*
 * TimelineGet hands a session's timeline load straight to one shared repository and returns its
 * result unchanged. It takes no document lock and emits no event, unlike the update and history
 * use cases beside it.
 */
#pragma once

#include <memory>
#include <optional>

#include "backend/base/error.h"
#include "backend/domain/ports/timeline_repository.h"

namespace zelk::usecase {

// Reads a session's timeline.json (nothing when the file is missing).
class TimelineGet {
 public:
  explicit TimelineGet(std::shared_ptr<domain::repository::TimelineRepository> timelineRepository)
      : timelineRepository_(std::move(timelineRepository)) {}
  [[nodiscard]] Result<std::optional<domain::models::TimelineData>> GetTimeline() {
    return timelineRepository_->Load();
  }

 private:
  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository_;
};

std::shared_ptr<TimelineGet> NewTimelineGet(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository);

}  // namespace zelk::usecase
