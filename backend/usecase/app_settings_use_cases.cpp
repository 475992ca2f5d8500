#include "backend/usecase/app_settings_use_cases.h"

#include "backend/base/process.h"
#include "backend/domain/services/model_settings.h"
#include "backend/render/ffmpeg_path.h"

namespace zelk::usecase {

Result<domain::models::AppSettingsData> AppSettingsGet::GetAppSettings() {
  auto settings = ZELK_TRY(appSettingsRepository_->Load());
  if (settings.has_value()) return *settings;
  return domain::models::DefaultAppSettings();
}

Status AppSettingsUpdate::validateFFmpegPath(const std::string& path) {
  // An empty path means the FFmpeg on the search path, checked when used.
  if (path.empty()) return Ok();
  return render::CheckFFmpegProgram(path);
}

Status AppSettingsUpdate::UpdateAppSettings(const domain::models::AppSettingsData& received) {
  // The model members hold their defaults as empty texts, so that choosing
  // the defaults again leaves the file exactly as it was.
  domain::models::AppSettingsData settings = received;
  domain::services::NormalizeModelSettings(settings.claude);
  ZELK_TRY_WRAP(domain::services::CheckModelSettings(settings.claude), "model settings refused");
  domain::services::NormalizeSpeechServer(settings.speechServer);
  ZELK_TRY_WRAP(domain::services::CheckSpeechServer(settings.speechServer), "speech server settings refused");
  ZELK_TRY_WRAP(validateFFmpegPath(settings.ffmpeg.executablePath), "ffmpeg validation failed");
  ZELK_TRY(appSettingsRepository_->Save(settings));
  return eventEmitter_->EmitUpdateStateAppSettings();
}

std::shared_ptr<AppSettingsGet> NewAppSettingsGet(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository) {
  return std::make_shared<AppSettingsGet>(std::move(appSettingsRepository));
}

std::shared_ptr<AppSettingsUpdate> NewAppSettingsUpdate(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter) {
  return std::make_shared<AppSettingsUpdate>(std::move(appSettingsRepository),
                                             std::move(eventEmitter));
}

}  // namespace zelk::usecase
