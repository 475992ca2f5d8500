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

// How the events of a mix relate beyond their own volumes.
struct MixOptions {
  // Which events are voiced speech, by position (events past its end are not).
  std::vector<bool> speech;
  // Everything that is not speech is lowered while speech plays.
  bool duckUnderSpeech = false;
};

// The speech and everything else of a mix, each mixed on its own exactly as
// the sound track mixes it (ducking included), mono at `sampleRate`.
struct MixStems {
  int sampleRate = 0;
  std::vector<int16_t> speech;
  std::vector<int16_t> other;
};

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
                                     const std::vector<models::ClipSound>& clipSounds = {},
                                     const MixOptions& options = {});

  // The mix split into its speech and the rest, for measuring how the two
  // compare; `folder` receives the stems while they are read.
  [[nodiscard]] Result<MixStems> MeasureStems(const std::vector<models::AudioEvent>& events,
                                              const std::vector<models::Resource>& resources, double totalDuration,
                                              const std::vector<models::ClipSound>& clipSounds,
                                              const MixOptions& options, const std::string& folder);

 private:
  struct Graph;
  [[nodiscard]] Result<Graph> buildGraph(const std::vector<models::AudioEvent>& events,
                                         const std::vector<models::Resource>& resources, double totalDuration,
                                         const std::vector<models::ClipSound>& clipSounds, const MixOptions& options);
  // Runs FFmpeg; `printed` writes its command and output as DEBUG lines.
  [[nodiscard]] Result<std::string> runFFmpeg(const std::vector<std::string>& arguments,
                                              const std::atomic<bool>* cancelled, bool printed = true);
  // The file of an audio resource, or of a video clip's sound.
  [[nodiscard]] Result<std::string> buildFullPath(const models::Resource& resource, bool clip = false);

  std::shared_ptr<services::SessionDirProvider> sessionDirProvider_;
  std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository_;
};

std::shared_ptr<AudioMaker> NewAudioMaker(std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
                                          std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository);

}  // namespace zelk::domain::rendering
