#pragma once

#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/app_settings_repository.h"

namespace zelk::domain::rendering {

// The FFmpeg executable: the configured path when set, else "ffmpeg" from the
// program search path.
[[nodiscard]] Result<std::string> GetFFmpegPath(repository::AppSettingsRepository& settings);

// Runs FFmpeg with its output captured; a start failure or a non-zero status
// becomes "ffmpeg failed: <cause>, output: <output>".
[[nodiscard]] Result<std::string> RunFFmpeg(const std::string& executable, const std::vector<std::string>& arguments);

}  // namespace zelk::domain::rendering
