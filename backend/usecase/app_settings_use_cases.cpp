#include "backend/usecase/app_settings_use_cases.h"

#include "backend/base/process.h"
#include "backend/domain/services/rendering/ffmpeg_path.h"

namespace zelk::usecase {

Result<domain::models::AppSettingsData> AppSettingsGet::GetAppSettings() {
  auto settings = appSettingsRepository_->Load();
  if (!settings) return Fail(settings.error());
  if (settings->has_value()) return **settings;
  return domain::models::DefaultAppSettings();
}

Status AppSettingsUpdate::validateFFmpegPath(const std::string& path) {
  // An empty path means the FFmpeg on the search path, checked when used.
  if (path.empty()) return Ok();
  return domain::rendering::CheckFFmpegProgram(path);
}

Status AppSettingsUpdate::UpdateAppSettings(const domain::models::AppSettingsData& settings) {
  if (auto valid = validateFFmpegPath(settings.ffmpeg.executablePath); !valid) {
    return FailWrap("ffmpeg validation failed", valid.error());
  }
  ZELK_TRY(appSettingsRepository_->Save(settings));
  return eventEmitter_->EmitUpdateStateAppSettings();
}

}  // namespace zelk::usecase
