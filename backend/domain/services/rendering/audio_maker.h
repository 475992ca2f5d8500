#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/app_settings_repository.h"
#include "backend/domain/models/clip_sound.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/domain/services/session_dir_provider.h"

namespace zelk::domain::rendering {

// Builds a video's sound track: every clip delayed to its start, looped clips
// repeated, all mixed by one FFmpeg run into a file of the video's length.
class AudioMaker {
 public:
  AudioMaker(std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
             std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository)
      : sessionDirProvider_(std::move(sessionDirProvider)), appSettingsRepository_(std::move(appSettingsRepository)) {}

  // Mixes the clips into `outputPath` (lossless FLAC), cut to
  // `totalDuration` seconds, with the sound of the video clips shown
  // (`clipSounds`). With nothing to hear nothing is written and FFmpeg is
  // not run. Once `cancelled` (when given) becomes true FFmpeg is stopped and
  // the mixdown fails.
  [[nodiscard]] Status GenerateAudio(const std::vector<models::AudioEvent>& events,
                                     const std::vector<models::Resource>& resources, double totalDuration,
                                     const std::string& outputPath, const std::atomic<bool>* cancelled = nullptr,
                                     const std::vector<models::ClipSound>& clipSounds = {});

 private:
  // The file of an audio resource, or of a video clip's sound.
  [[nodiscard]] Result<std::string> buildFullPath(const models::Resource& resource, bool clip = false);

  std::shared_ptr<services::SessionDirProvider> sessionDirProvider_;
  std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository_;
};

std::shared_ptr<AudioMaker> NewAudioMaker(std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
                                          std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository);

}  // namespace zelk::domain::rendering
