#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/session_documents.h"

namespace zelk::domain::repository {

// project-settings.json of one session.
class ProjectSettingsRepository {
 public:
  virtual ~ProjectSettingsRepository() = default;
  [[nodiscard]] virtual Result<std::optional<models::ProjectSettingData>> Load() = 0;
  // The file's text as stored; empty when the file does not exist.
  [[nodiscard]] virtual Result<std::string> LoadPlain() = 0;
  [[nodiscard]] virtual Status Save(const models::ProjectSettingData& settings) = 0;
  // When the stored file last changed, in nanoseconds since the epoch; 0
  // when it does not exist.
  [[nodiscard]] virtual Result<int64_t> ModifiedAt() = 0;
};

}  // namespace zelk::domain::repository
