#pragma once

#include <memory>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/app_settings_repository.h"
#include "backend/domain/models/session_documents.h"

namespace zelk::domain::rendering {

// Encodes numbered frame files ("Frame01.png", ...) and an optional sound
// track into the output video with FFmpeg (H.264, AAC).
class VideoMaker {
 public:
  explicit VideoMaker(std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository)
      : appSettingsRepository_(std::move(appSettingsRepository)) {}

  // `duration` is the video's length in seconds: the sound track is kept to
  // that length even when the last frame starts earlier.
  [[nodiscard]] Status GenerateVideo(const std::string& framesDir, const std::string& audioPath,
                                     const models::ProjectSettingData& settings, double duration,
                                     const std::string& outputPath);

 private:
  std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository_;
};

std::shared_ptr<VideoMaker> NewVideoMaker(std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository);

}  // namespace zelk::domain::rendering
