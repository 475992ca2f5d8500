#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/domain/models/picture.h"
#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/services/session_dir_provider.h"

namespace zelk::bench {

// How often the bench clip has a key frame: where the encoder puts them
// (x264's default, every 250 frames: 8.3 s at 30 fps), or every second, as
// phones record.
enum class ClipKeyFrames { Encoder, EverySecond };

// How the clips of a scene of several are shown.
enum class ClipsShown { AllAtOnce, InTurn };

// A session folder with generated media and documents, removed at exit.
class BenchSession {
 public:
  BenchSession();
  ~BenchSession();
  BenchSession(const BenchSession&) = delete;
  BenchSession& operator=(const BenchSession&) = delete;

  [[nodiscard]] const std::string& folder() const { return folder_; }
  [[nodiscard]] std::string resourcesDir() const { return folder_ + "/resources"; }

  // Writes the one-minute scene's documents for the given frame rate (720p).
  void WriteMinuteScene(int fps);
  // The same scene at any size, repeated for `minutes` minutes.
  void WriteScene(int64_t width, int64_t height, int64_t fps, int minutes);
  // One minute at 1280 × 720 and 30 fps whose photos change every 3 seconds
  // by a half-second transition (crossfades, slides and wipes in turn), with
  // captions fading in and out, the logo and the sound of the minute scene.
  void WriteTransitionScene();
  // A slideshow of `photos` distinct 12-megapixel JPEGs, a second each, at
  // 1280 × 720 and 5 frames per second.
  void WriteSlideshow(int photos);
  // Writes the preview scene: a 1920 × 1080 project with three pictures and
  // two text blocks all shown at 00:00:01.000.
  void WritePreviewScene();
  // The same with three 4000 × 3000 phone photos (JPEG) instead.
  void WritePhonePhotoScene();
  // A minute of a 1920 × 1080, 30 fps H.264 clip with sound (made once by
  // FFmpeg) shown over the whole frame of a 1080p 30 fps project. Answers the
  // clip's path.
  std::string WriteClipScene(ClipKeyFrames keyFrames = ClipKeyFrames::Encoder);
  // `count` copies of that clip (hard links, each its own clip to zelk) in
  // a 1280 × 720, 30 fps project of 4 seconds: all on screen at once, tiled,
  // or one after another over the whole frame.
  void WriteClipsScene(int count, ClipsShown shown);

  std::shared_ptr<domain::services::SessionDirProvider> dirProvider() const;

 private:
  void generateMedia();
  std::string folder_;
};

// A photo-like 1920 × 1080 picture (gradients, shapes and grain).
domain::models::PicturePtr PhotoLikePicture(int width, int height, unsigned seed);

// Documents read from the session folder's files, as the application does.
std::shared_ptr<domain::repository::ResourcesRepository> FileResourcesRepository(
    const std::string& folder);
std::shared_ptr<domain::repository::TimelineRepository> FileTimelineRepository(
    const std::string& folder);
std::shared_ptr<domain::repository::ProjectSettingsRepository> FileProjectSettingsRepository(
    const std::string& folder);
std::shared_ptr<domain::repository::AppSettingsRepository> FixedAppSettings(std::string ffmpegPath);

}  // namespace zelk::bench
