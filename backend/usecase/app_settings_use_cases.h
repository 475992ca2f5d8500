#pragma once

#include <chrono>
#include <memory>

#include "backend/base/error.h"
#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/ports/event_emitter.h"

namespace zelk::usecase {

// The application settings, or the defaults when no file exists (not saved).
class AppSettingsGet {
 public:
  explicit AppSettingsGet(
      std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository)
      : appSettingsRepository_(std::move(appSettingsRepository)) {}
  [[nodiscard]] Result<domain::models::AppSettingsData> GetAppSettings();

 private:
  std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository_;
};

std::shared_ptr<AppSettingsGet> NewAppSettingsGet(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository);

// Saves the settings after checking that a configured FFmpeg runs.
class AppSettingsUpdate {
 public:
  // How long the FFmpeg check may take before the program counts as invalid.
  static constexpr std::chrono::seconds kFFmpegCheckLimit{15};

  AppSettingsUpdate(
      std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository,
      std::shared_ptr<domain::system::IEventEmitter> eventEmitter)
      : appSettingsRepository_(std::move(appSettingsRepository)),
        eventEmitter_(std::move(eventEmitter)) {}
  [[nodiscard]] Status UpdateAppSettings(const domain::models::AppSettingsData& settings);

 private:
  Status validateFFmpegPath(const std::string& path);

  std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
};

std::shared_ptr<AppSettingsUpdate> NewAppSettingsUpdate(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter);

}  // namespace zelk::usecase
