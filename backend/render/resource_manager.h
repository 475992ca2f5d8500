#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/picture.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/ports/video_decoding.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/render/clip_decoders.h"
#include "backend/render/media_kinds.h"

namespace zelk::render {

struct PictureCache;
class BackgroundCopies;

namespace models = domain::models;
namespace services = domain::services;

using domain::media::ClipTimeZero;
using domain::media::IClipDecoder;
using domain::media::IVideoDecoding;
using domain::media::KeyFrameIndex;
using domain::media::VideoClipInfo;

// The rendering side's door to a session's media files: tells pictures, sound
// and video clips apart by name, decodes pictures and clip frames, readies
// new files for quick showing and checks files before rendering.
class IResourceManager {
 public:
  virtual ~IResourceManager() = default;
  // True for ".mp3", ".wav", ".ogg", ".m4a", ".aac" (any letter case); the
  // disk is not touched.
  [[nodiscard]] virtual bool IsAudioResource(std::string_view fileName) const = 0;
  // True for ".png", ".jpg", ".jpeg" (any letter case); the disk is not touched.
  [[nodiscard]] virtual bool IsImageResource(std::string_view fileName) const = 0;
  // True for ".mp4", ".mov", ".m4v", ".webm", ".mkv" (any letter case); the
  // disk is not touched.
  [[nodiscard]] virtual bool IsVideoResource(std::string_view fileName) const = 0;
  // The size of the picture stored at a path relative to the resources folder,
  // read from its header alone.
  [[nodiscard]] virtual Result<models::PictureSize> PictureSize(std::string_view filePath) = 0;
  // Decodes the picture stored at a path relative to the resources folder. It
  // may come back reduced, but never below `minWidth` × `minHeight` (0: full
  // size); the caller scales by the decoded size.
  [[nodiscard]] virtual Result<models::PicturePtr> LoadResource(std::string_view filePath,
                                                                int minWidth = 0,
                                                                int minHeight = 0) = 0;
  // Checks that every record's file exists and has a supported kind; reports
  // the first failing record.
  [[nodiscard]] virtual Status ValidateResourcePaths(
      const std::vector<models::Resource>& resources) = 0;

  // What the clip stored at a path relative to the resources folder is: the
  // size it is shown at, its length and whether it has sound.
  [[nodiscard]] virtual Result<VideoClipInfo> ClipInfo(std::string_view filePath) = 0;
  // The frame a clip shows `seconds` into it, at least `minWidth` ×
  // `minHeight` (0: its full size) and never larger than the clip, decoded
  // by `decoders` (one rendering's own), or by the preview's when null.
  [[nodiscard]] virtual Result<models::PicturePtr> LoadClipFrame(
      std::string_view filePath, double seconds, int minWidth = 0, int minHeight = 0,
      ClipDecoders* decoders = nullptr) = 0;
  // Decoders for one rendering, for up to `onScreen` clips shown at once,
  // each keeping `keepFrames` frames for requests a little out of order.
  [[nodiscard]] virtual std::unique_ptr<ClipDecoders> NewClipDecoders(size_t onScreen,
                                                                      size_t keepFrames) = 0;
  // Readies a newly stored file for quick showing, in the session's "cache"
  // folder: a big picture gets a reduced copy (the size the largest preview
  // needs, used whenever that is enough), a clip the index of its key frames
  // and, when it is larger than the preview draws it, the preview's copy:
  // every frame a picture of its own at that size, so that a preview of any
  // instant decodes one small picture instead of the frames since the last
  // key frame. The preview's copy takes about as long as the clip plays, so
  // it is made in the background, one clip after another; until it is there
  // the preview decodes the clip itself.
  [[nodiscard]] virtual Status PrepareMedia(std::string_view filePath) = 0;
  // Waits until the copies asked for in the background are made (or given
  // up); for tools and tests that measure what follows.
  virtual void WaitForPreparedMedia() {}
};

// Decoded pictures are kept, least recently used first out, within a memory
// budget shared by previews and renderings, so that scrubbing and rendering do
// not decode the same picture again. An entry is used only while the file's
// size and modification time are unchanged.
struct PictureCacheLimits {
  size_t maxBytes = size_t{256} << 20;
  // A picture whose decoded pixels would need more than this is refused
  // ("picture too large: W×H") instead of exhausting memory.
  size_t maxPictureBytes = size_t{512} << 20;
};

// When the preview's copies of clips are made: only for files given to
// PrepareMedia, or also whenever the preview shows a clip that has none (the
// manager of an open project: a copy abandoned when the program closed is
// made again).
enum class PreviewCopies { Prepared, AlsoWhenMissing };

class ResourceManager final : public IResourceManager {
 public:
  ResourceManager(std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
                  PictureCacheLimits limits, std::shared_ptr<IVideoDecoding> video,
                  PreviewCopies copies = PreviewCopies::Prepared);
  ~ResourceManager() override;

  bool IsAudioResource(std::string_view fileName) const override;
  bool IsImageResource(std::string_view fileName) const override;
  bool IsVideoResource(std::string_view fileName) const override;
  Result<models::PictureSize> PictureSize(std::string_view filePath) override;
  Result<models::PicturePtr> LoadResource(std::string_view filePath, int minWidth = 0,
                                          int minHeight = 0) override;
  Status ValidateResourcePaths(const std::vector<models::Resource>& resources) override;
  Result<VideoClipInfo> ClipInfo(std::string_view filePath) override;
  Result<models::PicturePtr> LoadClipFrame(std::string_view filePath, double seconds,
                                           int minWidth = 0, int minHeight = 0,
                                           ClipDecoders* decoders = nullptr) override;
  std::unique_ptr<ClipDecoders> NewClipDecoders(size_t onScreen, size_t keepFrames) override;
  Status PrepareMedia(std::string_view filePath) override;
  void WaitForPreparedMedia() override;

  // Where the cache keeps what PrepareMedia makes for a stored file.
  [[nodiscard]] static std::string ReducedCopyName(std::string_view filePath);
  [[nodiscard]] static std::string KeyFramesName(std::string_view filePath);
  [[nodiscard]] static std::string PreviewCopyName(std::string_view filePath);

 private:
  [[nodiscard]] Result<std::string> resourcesDir();
  [[nodiscard]] Result<std::string> fullPath(const std::string& resourcesDir,
                                             std::string_view stored) const;
  [[nodiscard]] Result<std::string> mediaCacheDir();
  [[nodiscard]] std::optional<std::string> freshReducedCopy(const std::string& original,
                                                            std::string_view filePath);
  [[nodiscard]] KeyFrameIndex cachedKeyFrames(const std::string& original,
                                              std::string_view filePath);
  [[nodiscard]] std::optional<std::string> freshPreviewCopy(const std::string& original,
                                                            std::string_view filePath);
  // Asks for the preview's copy of a clip in the background, once.
  void requestPreviewCopy(std::string_view filePath);
  [[nodiscard]] Status writePreviewCopy(const std::string& filePath, std::stop_token stop);

  std::shared_ptr<services::SessionDirProvider> sessionDirProvider_;
  std::unique_ptr<PictureCache> cache_;
  std::shared_ptr<IVideoDecoding> video_;
  ClipDecoders previewClips_;
  PreviewCopies copiesWhen_;
  // Last: stopped and joined first when the manager goes, while what it
  // uses is still there.
  std::unique_ptr<BackgroundCopies> copies_;
};

std::shared_ptr<IResourceManager> NewResourceManager(
    std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<IVideoDecoding> video, PictureCacheLimits limits = {},
    PreviewCopies copies = PreviewCopies::Prepared);

}  // namespace zelk::render
