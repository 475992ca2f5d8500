/*
 * Keeps app settings in memory behind a mutex, so Load and Save can come from different threads.
 * Load returns the held value, which stays empty until something is saved or given to the
 * constructor.
 */
#pragma once

#include <mutex>
#include <optional>

#include "backend/domain/ports/app_settings_repository.h"

namespace zelk::testing {

// Settings kept in memory.
class MemorySettings final : public domain::repository::AppSettingsRepository {
 public:
  explicit MemorySettings(std::optional<domain::models::AppSettingsData> settings = std::nullopt)
      : settings_(std::move(settings)) {}
  Result<std::optional<domain::models::AppSettingsData>> Load() override {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  Status Save(const domain::models::AppSettingsData& settings) override {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    return Ok();
  }

  // Starts from the default settings and sets only the API key.
  static std::shared_ptr<MemorySettings> WithKey(const std::string& key) {
    auto settings = domain::models::DefaultAppSettings();
    settings.claude.apiKey = key;
    return std::make_shared<MemorySettings>(settings);
  }

 private:
  std::mutex mutex_;
  std::optional<domain::models::AppSettingsData> settings_;
};

}  // namespace zelk::testing
