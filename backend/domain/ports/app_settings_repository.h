#pragma once

#include <memory>
#include <optional>

#include "backend/base/error.h"
#include "backend/domain/models/app_settings_data.h"

namespace zelk::domain::repository {

// app-settings.json, with the API key encrypted on disk and plain in memory.
class AppSettingsRepository {
 public:
  virtual ~AppSettingsRepository() = default;
  [[nodiscard]] virtual Result<std::optional<models::AppSettingsData>> Load() = 0;
  [[nodiscard]] virtual Status Save(const models::AppSettingsData& settings) = 0;
};

}  // namespace zelk::domain::repository
