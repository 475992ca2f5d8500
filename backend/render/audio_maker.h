#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/clip_sound.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/services/session_dir_provider.h"

namespace zelk::render {

namespace models = domain::models;
namespace services = domain::services;
namespace repository = domain::repository;

// How the events of a mix relate beyond their own volumes.
struct MixOptions {
  // Which events are voiced speech, by position (events past its end are not).
  std::vector<bool> speech;
  // Everything that is not speech is lowered while speech plays.
  bool duckUnderSpeech = false;
};

// A stretch of the sound track, in milliseconds from its start, over which
// one voiced line (`line`, its place among the mix's events) is heard.
struct MixSpan {
  int64_t from = 0;
  int64_t to = 0;
  size_t line = 0;
};

// The kinds of sound in a mix: an audio event, the sound of a video clip
// shown, a voiced speech line.
enum class SoundSource { Audio, Clip, Speech };

// One sound heard under a voiced line and how loud it is there. An audio
// event or a clip is named by its resource (sounds of the same resource are
// heard as one); a speech line by its place among the mix's events. Past a
// few dozen resources the rest of each kind is heard together, unnamed.
struct HeardSound {
  SoundSource kind = SoundSource::Audio;
  std::string resourceId;
  size_t event = 0;  // for speech
  double db = -120;
  friend bool operator==(const HeardSound&, const HeardSound&) = default;
};

// How loud a voiced line and everything else of a mix are over its span:
// root mean square in dB below full scale, -120 for silence; and each other
// sound heard there, loudest first (silent ones left out).
struct MixLevel {
  double speechDb = -120;
  double otherDb = -120;
  std::vector<HeardSound> sounds;
};

// Builds a video's sound track: every clip delayed to its start, looped clips
// repeated, all mixed by one FFmpeg run into a file of the video's length.
class AudioMaker {
 public:
  AudioMaker(std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
             std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository)
      : sessionDirProvider_(std::move(sessionDirProvider)),
        appSettingsRepository_(std::move(appSettingsRepository)) {}

  // Mixes the clips into `outputPath` (lossless FLAC), cut to
  // `totalDuration` seconds, with the sound of the video clips shown
  // (`clipSounds`). With nothing to hear nothing is written and FFmpeg is
  // not run. Once `cancelled` (when given) becomes true FFmpeg is stopped and
  // the mixdown fails.
  [[nodiscard]] Status GenerateAudio(const std::vector<models::AudioEvent>& events,
                                     const std::vector<models::Resource>& resources,
                                     double totalDuration, const std::string& outputPath,
                                     const std::atomic<bool>* cancelled = nullptr,
                                     const std::vector<models::ClipSound>& clipSounds = {},
                                     const MixOptions& options = {});

  // Each voiced line against the rest of the mix, and each sound of that
  // rest on its own, mixed exactly as the sound track mixes them (ducking
  // included) and measured over each of `spans` (one level per span, in
  // order; none when the mix has no speech or nothing else). Only the
  // stretches around the spans leave FFmpeg, as a stream read while it is
  // made: what it takes does not grow with the track's length, and nothing
  // is written to disk.
  [[nodiscard]] Result<std::vector<MixLevel>> MeasureLevels(
      const std::vector<models::AudioEvent>& events, const std::vector<models::Resource>& resources,
      double totalDuration, const std::vector<models::ClipSound>& clipSounds,
      const MixOptions& options, const std::vector<MixSpan>& spans);

 private:
  struct Graph;
  [[nodiscard]] Result<Graph> buildGraph(const std::vector<models::AudioEvent>& events,
                                         const std::vector<models::Resource>& resources,
                                         double totalDuration,
                                         const std::vector<models::ClipSound>& clipSounds,
                                         const MixOptions& options);
  // Runs FFmpeg; `printed` writes its command and output as DEBUG lines.
  [[nodiscard]] Result<std::string> runFFmpeg(
      const std::vector<std::string>& arguments, const std::atomic<bool>* cancelled,
      bool printed = true, std::function<void(std::string_view)> onStandardOutput = {});
  // The file of an audio resource, or of a video clip's sound.
  [[nodiscard]] Result<std::string> buildFullPath(const models::Resource& resource,
                                                  bool clip = false);

  std::shared_ptr<services::SessionDirProvider> sessionDirProvider_;
  std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository_;
};

std::shared_ptr<AudioMaker> NewAudioMaker(
    std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository);

}  // namespace zelk::render
