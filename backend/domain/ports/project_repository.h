#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "backend/base/error.h"
#include "backend/domain/models/session_documents.h"

namespace zelk::domain::repository {

// project.json of one session. A missing file loads as nothing.
class ProjectRepository {
 public:
  virtual ~ProjectRepository() = default;
  [[nodiscard]] virtual Result<std::optional<models::ProjectData>> Load() = 0;
  [[nodiscard]] virtual Status Save(const models::ProjectData& project) = 0;
  // When the stored file last changed, in nanoseconds since the epoch; 0
  // when it does not exist.
  [[nodiscard]] virtual Result<int64_t> ModifiedAt() = 0;
};

}  // namespace zelk::domain::repository
