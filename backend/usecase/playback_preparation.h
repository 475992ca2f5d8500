#pragma once

#include <memory>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/usecase/video_rendering.h"

namespace zelk::usecase {

// A playback copy of the session's video, ready to be played.
struct PlaybackCopy {
  std::string name;   // "playback-<key>.mp4" in the session's cache folder
  bool made = false;  // false: an up-to-date copy was already there
};

// Makes the small video the preview panel plays: the whole timeline through
// the real rendering path, at the preview's size and the project's frame
// rate, with the mixed sound, encoded fast. Copies are kept in the session's
// "cache" folder under a key of what they were made from (the three documents
// and the media files' sizes and times), so an up-to-date copy plays at once;
// older copies are removed. One copy is made at a time; it can be cancelled.
class PlaybackPreparation {
 public:
  PlaybackPreparation(std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
                      std::shared_ptr<VideoRendering> rendering)
      : sessionDirProvider_(std::move(sessionDirProvider)), rendering_(std::move(rendering)) {}

  [[nodiscard]] Result<PlaybackCopy> PreparePlayback();
  void Cancel() { rendering_->Cancel(); }
  // The file of one of this session's copies; anything else is refused.
  [[nodiscard]] Result<std::string> PlaybackFile(const std::string& name);
  // The name the current documents' copy has (whether or not it exists).
  [[nodiscard]] Result<std::string> CurrentName();

 private:
  [[nodiscard]] Result<std::string> cacheFolder();

  std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider_;
  std::shared_ptr<VideoRendering> rendering_;
};

std::shared_ptr<PlaybackPreparation> NewPlaybackPreparation(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<VideoRendering> rendering);

}  // namespace zelk::usecase
