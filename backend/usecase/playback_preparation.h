#pragma once

#include <memory>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/ports/session_documents_repositories.h"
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
  PlaybackPreparation(domain::repository::SessionDocumentsRepositories documents,
                      std::shared_ptr<VideoRendering> rendering)
      : documents_(std::move(documents)), rendering_(std::move(rendering)) {}

  [[nodiscard]] Result<PlaybackCopy> PreparePlayback();
  void Cancel() { rendering_->Cancel(); }
  // The file of one of this session's copies; anything else is refused.
  [[nodiscard]] Result<std::string> PlaybackFile(const std::string& name);
  // The name the current documents' copy has (whether or not it exists).
  [[nodiscard]] Result<std::string> CurrentName();

 private:
  [[nodiscard]] Result<std::string> cacheFolder();

  domain::repository::SessionDocumentsRepositories documents_;
  std::shared_ptr<VideoRendering> rendering_;
};

std::shared_ptr<PlaybackPreparation> NewPlaybackPreparation(
    domain::repository::SessionDocumentsRepositories documents,
    std::shared_ptr<VideoRendering> rendering);

}  // namespace zelk::usecase
