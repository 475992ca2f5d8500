#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::domain::repository {

// timeline.json of one session.
class TimelineRepository {
 public:
  virtual ~TimelineRepository() = default;
  [[nodiscard]] virtual Result<std::optional<models::TimelineData>> Load() = 0;
  [[nodiscard]] virtual Result<std::string> LoadPlain() = 0;
  [[nodiscard]] virtual Status Save(const models::TimelineData& timeline) = 0;
  // Writes the file's bytes exactly as given (an earlier version restored by
  // undo or redo).
  [[nodiscard]] virtual Status SavePlain(const std::string& text) = 0;
  // When the stored file last changed, in nanoseconds since the epoch; 0
  // when it does not exist.
  [[nodiscard]] virtual Result<int64_t> ModifiedAt() = 0;
};

}  // namespace zelk::domain::repository
