/*
 * Resolves stored resource paths inside the session's resources folder and loads pictures and
 * video frames for drawing. PictureSize sniffs a file's first bytes and reads its size, caching
 * the answer by file identity. LoadResource prefers a fresh reduced copy from the media cache,
 * chooses how many halvings the wanted size allows, and decodes each path-and-level key once,
 * letting concurrent callers share a future. Video frames go through ClipDecoders: the preview
 * reads a preview copy when one is fresh and large enough, otherwise the original with a cached
 * key-frame index. PrepareMedia writes these cache files at import, while preview copies are made
 * on a background thread that calls writePreviewCopy. All maps in cache_ are read and written
 * under its mutex.
 */
#include "backend/render/resource_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include "backend/base/file.h"
#include "backend/base/file_times.h"
#include "backend/base/folders.h"
#include "backend/base/json_parse.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/base/thread_priority.h"
#include "backend/domain/services/media_probe.h"
#include "backend/render/background_copies.h"
#include "backend/render/picture_cache.h"
#include "backend/render/picture_codec.h"
#include "backend/render/png_writer.h"

namespace zelk::render {

namespace models = domain::models;
namespace services = domain::services;
namespace {

// The widest a picture is drawn on a preview canvas (longest side 800) by a
// size rule of at most the frame's width: a reduced copy of this width serves
// every such preview.
constexpr int kPreviewWidth = 800;
// Pictures larger than a full-HD frame are big enough to be worth a copy.
constexpr int64_t kBigPicturePixels = int64_t{1920} * 1080;
// Decoders the preview keeps open: the clips of a frame and its neighbours.
constexpr size_t kPreviewDecoders = 4;

// The size of a clip's preview copy: the clip fitted within the largest
// preview canvas, in even numbers of pixels (as its JPEG pictures are stored);
// none when the clip is no larger than that already.
std::optional<std::pair<int, int>> PreviewCopySize(const VideoClipInfo& clip) {
  // For example, a 1920×1080 clip gives 1920·800/1920/2 = 400 → 800 and 1080·800/1920/2 = 225 →
  // 450, so 800×450. Each side is at least 2.
  const int longest = std::max(clip.width, clip.height);
  if (longest <= kPreviewWidth) return std::nullopt;
  const auto fitted = [&](int side) {
    return std::max(
        2,
        static_cast<int>(std::lround(static_cast<double>(side) * kPreviewWidth / longest / 2)) * 2);
  };
  return std::pair{fitted(clip.width), fitted(clip.height)};
}

std::string ErrnoText(int error) { return std::strerror(error); }

// Reads a whole open file descriptor; the caller closes it.
Result<std::string> ReadAll(int fd) {
  std::string bytes;
  struct stat info {};
  // The file's size is only a capacity hint; a file that reports size 0 is still read until end of
  // file.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      return Fail("read: " + ErrnoText(errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace

namespace {

// How many times a picture can be halved and still cover the wanted size.
int ReductionLevel(const models::PictureSize& size, int minWidth, int minHeight) {
  // When no size is wanted, the picture is decoded at full size.
  if (minWidth <= 0 && minHeight <= 0) return 0;
  int level = 0;
  // Stops at the first halving that would fall below the wanted size, with at most 16 halvings.
  // Sides round up. For example, 4000×3000 with a minimum of 800×1 gives 2000, then 1000, then 500
  // < 800, so the level is 2.
  while (level < 16) {
    const int next = level + 1;
    const int width =
        static_cast<int>((static_cast<int64_t>(size.width) + (int64_t{1} << next) - 1) >> next);
    const int height =
        static_cast<int>((static_cast<int64_t>(size.height) + (int64_t{1} << next) - 1) >> next);
    if (width < std::max(minWidth, 1) || height < std::max(minHeight, 1)) break;
    level = next;
  }
  return level;
}

std::string KindName(PictureKind kind) { return kind == PictureKind::Jpeg ? "JPEG" : "PNG"; }

// Decodes a whole file's bytes, reduced `level` times: the JPEG decoder
// reduces by up to 8 itself, the rest is done by averaging halvings.
Result<models::Picture> DecodeReduced(const std::string& bytes, PictureKind kind,
                                      const models::PictureSize& size, int level,
                                      size_t maxPictureBytes) {
  // The JPEG decoder reduces by at most 8, which is three levels; a PNG is always decoded at full
  // size and then halved.
  const int jpegLevel = kind == PictureKind::Jpeg ? std::min(level, 3) : 0;
  const int64_t width =
      (static_cast<int64_t>(size.width) + (int64_t{1} << jpegLevel) - 1) >> jpegLevel;
  const int64_t height =
      (static_cast<int64_t>(size.height) + (int64_t{1} << jpegLevel) - 1) >> jpegLevel;
  // The limits apply to the picture the decoder will produce, before any halving. Each side must
  // stay within 32767, and width·height·4 bytes must stay within the cache's maximum picture size.
  if (width > 32767 || height > 32767 ||
      static_cast<uint64_t>(width * height) * 4 > maxPictureBytes) {
    return Fail("picture too large: " + std::to_string(size.width) + "×" +
                std::to_string(size.height));
  }
  try {
    auto picture = kind == PictureKind::Jpeg ? DecodeJpeg(bytes, 1 << jpegLevel) : DecodePng(bytes);
    if (!picture) return picture;
    // Halvings beyond what the decoder did itself are done by averaging.
    for (int i = jpegLevel; i < level; ++i) *picture = HalvePicture(*picture);
    return picture;
  } catch (const std::bad_alloc&) {
    return Fail("picture too large: " + std::to_string(size.width) + "×" +
                std::to_string(size.height));
  }
}

}  // namespace

ResourceManager::ResourceManager(std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
                                 PictureCacheLimits limits, std::shared_ptr<IVideoDecoding> video,
                                 PreviewCopies copies)
    : sessionDirProvider_(std::move(sessionDirProvider)),
      cache_(std::make_unique<PictureCache>()),
      video_(std::move(video)),
      previewClips_(video_, kPreviewDecoders, 3),
      copiesWhen_(copies),
      copies_(std::make_unique<BackgroundCopies>(
          [this](const std::string& filePath, std::stop_token stop) {
            return writePreviewCopy(filePath, stop);
          })) {
  // The limits are set after construction and are later read as cache_->limits.maxPictureBytes
  // when decoding.
  cache_->limits = limits;
}

ResourceManager::~ResourceManager() = default;

bool ResourceManager::IsAudioResource(std::string_view fileName) const {
  return IsAudioFile(fileName);
}

bool ResourceManager::IsImageResource(std::string_view fileName) const {
  return IsImageFile(fileName);
}

bool ResourceManager::IsVideoResource(std::string_view fileName) const {
  return IsVideoFile(fileName);
}

Result<std::string> ResourceManager::resourcesDir() {
  return ZELK_TRY_WRAP(sessionDirProvider_->GetResourcesDir(), "failed to get resources directory");
}

Result<std::string> ResourceManager::fullPath(const std::string& resourcesDir,
                                              std::string_view stored) const {
  // Stored paths are relative and may use either separator; anything that
  // would leave the resources folder is refused.
  return ResolveMediaInside(resourcesDir, stored);
}

namespace {

// An open picture file: its descriptor, identity and the kind its first
// bytes announce.
struct OpenPicture {
  int fd = -1;
  bool haveIdentity = false;
  FileIdentity identity;
  // Closing the descriptor here releases it on every return path of the callers.
  ~OpenPicture() {
    if (fd >= 0) ::close(fd);
  }
};

Status OpenPictureFile(const std::string& path, OpenPicture& file) {
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) {
    const int error = errno;
    return Fail("failed to open resource file " + path + ": open " + path + ": " +
                ErrnoText(error));
  }
  struct stat info {};
  // Only a regular file gets an identity. Without one, no size, picture or pending decode is
  // cached or shared for it.
  file.haveIdentity = ::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode);
  if (file.haveIdentity) file.identity = IdentityOf(info);
  return Ok();
}

Error NotAPicture(const std::string& path) {
  return Error(codes::ResourceUnsupported,
               "unsupported image format: " + ToLower(FileExtension(path)) + " (" + path +
                   " is not a PNG or JPEG picture)",
               {{"path", path}, {"extension", ToLower(FileExtension(path))}});
}

}  // namespace

Result<models::PictureSize> ResourceManager::PictureSize(std::string_view filePath) {
  auto dir = resourcesDir();
  if (!dir) return std::unexpected(dir.error());
  auto path = fullPath(*dir, filePath);
  if (!path) return std::unexpected(path.error());
  OpenPicture file;
  ZELK_TRY(OpenPictureFile(*path, file));
  if (file.haveIdentity) {
    std::lock_guard lock(cache_->mutex);
    if (auto it = cache_->sizes.find(*path);
        it != cache_->sizes.end() && it->second.first == file.identity) {
      return it->second.second;
    }
  }
  // At most 8 bytes are examined. A short read gives a shorter view, and a read error gives an
  // empty one, which sniffs as Unknown.
  char head[8] = {};
  const ssize_t got = ::pread(file.fd, head, sizeof head, 0);
  const PictureKind kind =
      SniffPicture(std::string_view(head, got > 0 ? static_cast<size_t>(got) : 0));
  if (kind == PictureKind::Unknown) return std::unexpected(NotAPicture(*path));
  auto size = services::ReadPictureSize(*path);
  // Sizes that do not fit in an int are refused, so the narrowing below keeps their value.
  if (!size || size->width <= 0 || size->height <= 0 || size->width > INT32_MAX ||
      size->height > INT32_MAX) {
    return FailWrap("failed to decode " + KindName(kind) + " file " + *path,
                    size ? Error("invalid picture size") : size.error());
  }
  const models::PictureSize result{static_cast<int>(size->width), static_cast<int>(size->height)};
  if (file.haveIdentity) {
    std::lock_guard lock(cache_->mutex);
    // The map is bounded crudely: past 4096 entries it is emptied entirely.
    if (cache_->sizes.size() > 4096) cache_->sizes.clear();
    cache_->sizes.insert_or_assign(*path, std::pair{file.identity, result});
  }
  return result;
}

Result<models::PicturePtr> ResourceManager::LoadResource(std::string_view filePath, int minWidth,
                                                         int minHeight) {
  auto dir = resourcesDir();
  if (!dir) return std::unexpected(dir.error());
  auto original = fullPath(*dir, filePath);
  if (!original) return std::unexpected(original.error());
  // This also refuses files that are not PNG or JPEG before any reduced copy is considered.
  auto size = PictureSize(filePath);
  if (!size) return std::unexpected(size.error());
  // A reduced copy made at import serves whenever it is large enough: a
  // small file decodes far faster than a camera's full picture.
  std::string path = *original;
  models::PictureSize decodedSize = *size;
  // A reduced copy is considered only when a size is wanted; a full-size request always reads the
  // original.
  if (minWidth > 0 || minHeight > 0) {
    if (auto copy = freshReducedCopy(*original, filePath)) {
      auto copySize = services::ReadPictureSize(*copy);
      // The copy is used only when it covers the wanted size on both sides; otherwise the original
      // is decoded.
      if (copySize && copySize->width >= minWidth && copySize->height >= minHeight &&
          copySize->width > 0 && copySize->height > 0 && copySize->width <= INT32_MAX &&
          copySize->height <= INT32_MAX) {
        path = *copy;
        decodedSize = {static_cast<int>(copySize->width), static_cast<int>(copySize->height)};
      }
    }
  }
  OpenPicture file;
  ZELK_TRY(OpenPictureFile(path, file));
  // The level is computed from the file actually decoded. Because the key holds both path and
  // level, a copy and its original, or one file at two reductions, are cached apart.
  const int level = ReductionLevel(decodedSize, minWidth, minHeight);
  const std::string key = path + '\n' + std::to_string(level);

  // Either find the picture, join a decoding already under way, or decode it.
  std::promise<Result<models::PicturePtr>> promise;
  std::shared_future<Result<models::PicturePtr>> pending;
  {
    std::lock_guard lock(cache_->mutex);
    if (file.haveIdentity) {
      if (auto cached = cache_->find(key, file.identity)) return cached;
      // A second caller for the same key waits on the first caller's shared future instead of
      // decoding again.
      if (auto it = cache_->loading.find(key); it != cache_->loading.end())
        pending = it->second;
      else
        cache_->loading.emplace(key, promise.get_future().share());
    }
  }
  // The wait happens outside the lock, so the decoding caller can take the lock to publish its
  // result.
  if (pending.valid()) return pending.get();

  Result<models::PicturePtr> result = [&]() -> Result<models::PicturePtr> {
    std::string bytes;
    try {
      auto read = ReadAll(file.fd);
      if (!read) return std::unexpected(read.error());
      bytes = std::move(*read);
    } catch (const std::bad_alloc&) {
      return Fail("picture too large: " + std::to_string(size->width) + "×" +
                  std::to_string(size->height));
    }
    // The kind is sniffed again from the bytes actually read, since `path` may be the reduced copy
    // rather than the original.
    const PictureKind kind = SniffPicture(bytes);
    if (kind == PictureKind::Unknown) return std::unexpected(NotAPicture(path));
    auto picture = DecodeReduced(bytes, kind, decodedSize, level, cache_->limits.maxPictureBytes);
    if (!picture)
      return FailWrap("failed to decode " + KindName(kind) + " file " + path, picture.error());
    return std::make_shared<const models::Picture>(std::move(*picture));
  }();

  // The pending entry is removed and the promise is fulfilled under one lock, so waiters get this
  // result, even a failure. A later call then finds the picture cached or, after a failure,
  // decodes again.
  if (file.haveIdentity) {
    std::lock_guard lock(cache_->mutex);
    if (result) cache_->put(key, file.identity, *result);
    cache_->loading.erase(key);
    promise.set_value(result);
  }
  return result;
}

Status ResourceManager::ValidateResourcePaths(const std::vector<models::Resource>& resources) {
  auto dir = resourcesDir();
  if (!dir) return std::unexpected(dir.error());
  // The first problem found ends validation. Picture animations are skipped without any check.
  for (const models::Resource& resource : resources) {
    const std::string* filePath = nullptr;
    if (resource.type == "audio") {
      if (resource.audio) filePath = &resource.audio->filePath;
    } else if (resource.type == "image") {
      if (resource.image) filePath = &resource.image->filePath;
    } else if (resource.type == "video") {
      if (resource.video) filePath = &resource.video->filePath;
    } else if (resource.type == "imageAnimation") {
      continue;
    } else {
      return Fail("unsupported resource type: " + resource.type + " (ResourceID=" + resource.id +
                  ")");
    }
    if (filePath == nullptr || filePath->empty())
      return Fail("file path is empty for resource: " + resource.id);
    auto path = fullPath(*dir, *filePath);
    if (!path) return std::unexpected(path.error());
    // The file's existence is checked before its format, so a missing file is reported as missing.
    if (!StatOk(*path)) {
      return Fail(codes::ResourceMissing,
                  "resource file not found: " + *filePath + " (full path: " + *path + ")",
                  {{"path", *path}});
    }
    if (!IsImageResource(*filePath) && !IsAudioResource(*filePath) && !IsVideoResource(*filePath)) {
      return Fail(codes::ResourceUnsupported,
                  "unsupported file format for resource " + resource.id + ": " +
                      ToLower(FileExtension(*filePath)) +
                      " (supported: .png, .jpg, .jpeg, .mp3, .wav, .ogg, .m4a, .aac, .mp4, .mov, "
                      ".m4v, .webm, .mkv)",
                  {{"path", *path}, {"extension", ToLower(FileExtension(*filePath))}});
    }
  }
  return Ok();
}

// The cache file names are built from the base name plus a suffix, and they live in the media
// cache folder.
std::string ResourceManager::ReducedCopyName(std::string_view filePath) {
  return std::string(BaseName(filePath)) + ".reduced";
}

std::string ResourceManager::KeyFramesName(std::string_view filePath) {
  return std::string(BaseName(filePath)) + ".keyframes.json";
}

std::string ResourceManager::PreviewCopyName(std::string_view filePath) {
  return std::string(BaseName(filePath)) + ".preview.nut";
}

Result<std::string> ResourceManager::mediaCacheDir() {
  auto session =
      ZELK_TRY_WRAP(sessionDirProvider_->GetSessionFolderPath(), "failed to get session directory");
  return JoinPath(session, "cache/media");
}

namespace {

// A file of the cache made from `original`, when it is at least as new.
std::optional<std::string> FreshCacheFile(const std::string& cached, const std::string& original) {
  const auto made = FileModifiedAt(cached);
  const auto changed = FileModifiedAt(original);
  // A cache file is fresh when it is a plain file no older than the original. If either time
  // cannot be read, there is no fresh file.
  if (!made || !changed || *made < *changed || !IsPlainFile(cached)) return std::nullopt;
  return cached;
}

// Size plus nanosecond modification time lets the decoders tell a rewritten file from the one they
// opened; if stat fails, the result is empty.
std::string VersionOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace

std::optional<std::string> ResourceManager::freshReducedCopy(const std::string& original,
                                                             std::string_view filePath) {
  auto folder = mediaCacheDir();
  if (!folder) return std::nullopt;
  return FreshCacheFile(JoinPath(*folder, ReducedCopyName(filePath)), original);
}

// Any problem in finding, reading or parsing the index gives an empty index rather than an error.
KeyFrameIndex ResourceManager::cachedKeyFrames(const std::string& original,
                                               std::string_view filePath) {
  auto folder = mediaCacheDir();
  if (!folder) return {};
  auto cached = FreshCacheFile(JoinPath(*folder, KeyFramesName(filePath)), original);
  if (!cached) return {};
  auto text = ReadWholeFile(*cached);
  if (!text) return {};
  auto parsed = ParseJson(*text);
  if (!parsed || !parsed->is_array()) return {};
  KeyFrameIndex index;
  for (const auto& time : *parsed) {
    if (!time.is_number()) return {};
    index.push_back(time.get<double>());
  }
  return index;
}

std::optional<std::string> ResourceManager::freshPreviewCopy(const std::string& original,
                                                             std::string_view filePath) {
  auto folder = mediaCacheDir();
  if (!folder) return std::nullopt;
  return FreshCacheFile(JoinPath(*folder, PreviewCopyName(filePath)), original);
}

Result<VideoClipInfo> ResourceManager::ClipInfo(std::string_view filePath) {
  auto dir = resourcesDir();
  if (!dir) return std::unexpected(dir.error());
  auto path = fullPath(*dir, filePath);
  if (!path) return std::unexpected(path.error());
  struct stat info {};
  // When stat fails, the clip is probed on every call and nothing is cached.
  const bool known = ::stat(path->c_str(), &info) == 0;
  if (known) {
    std::lock_guard lock(cache_->mutex);
    if (auto it = cache_->clips.find(*path);
        it != cache_->clips.end() && it->second.first == IdentityOf(info)) {
      return it->second.second;
    }
  }
  auto probed = video_->Probe(*path);
  if (!probed) return std::unexpected(probed.error());
  if (known) {
    std::lock_guard lock(cache_->mutex);
    // Like the size map, this map is emptied entirely once it passes 1024 entries.
    if (cache_->clips.size() > 1024) cache_->clips.clear();
    cache_->clips.insert_or_assign(*path, std::pair{IdentityOf(info), *probed});
  }
  return *probed;
}

Result<models::PicturePtr> ResourceManager::LoadClipFrame(std::string_view filePath, double seconds,
                                                          int minWidth, int minHeight,
                                                          ClipDecoders* decoders) {
  auto dir = resourcesDir();
  if (!dir) return std::unexpected(dir.error());
  auto path = fullPath(*dir, filePath);
  if (!path) return std::unexpected(path.error());
  auto clip = ClipInfo(filePath);
  if (!clip) return std::unexpected(clip.error());
  // Converted straight to the size it is drawn at, never enlarged.
  const int width = minWidth > 0 ? std::clamp(minWidth, 1, clip->width) : clip->width;
  const int height = minHeight > 0 ? std::clamp(minHeight, 1, clip->height) : clip->height;
  const std::string stored(filePath);
  // The preview copy is used only when no decoders are passed in, that is, by the preview's own
  // readers.
  if (!decoders) {
    // The preview reads its copy when it is large enough for the size drawn.
    const auto copySize = PreviewCopySize(*clip);
    if (copySize && width <= copySize->first && height <= copySize->second) {
      if (auto copy = freshPreviewCopy(*path, stored)) {
        return previewClips_.FrameAt(*copy, VersionOf(*copy), seconds, width, height, {},
                                     ClipTimeZero::AtTimestampZero);
      }
      // When the copy is missing and the policy allows, one is requested in the background; this
      // frame is still read from the original.
      if (copiesWhen_ == PreviewCopies::AlsoWhenMissing) requestPreviewCopy(stored);
    }
  }
  ClipDecoders& reader = decoders ? *decoders : previewClips_;
  // The key-frame index is supplied lazily, with the original path and stored name captured by
  // value. A preview copy is read without an index.
  return reader.FrameAt(
      *path, VersionOf(*path), seconds, width, height,
      [this, original = *path, stored] { return cachedKeyFrames(original, stored); });
}

std::unique_ptr<ClipDecoders> ResourceManager::NewClipDecoders(size_t onScreen, size_t keepFrames) {
  return std::make_unique<ClipDecoders>(video_, onScreen, keepFrames);
}

Status ResourceManager::PrepareMedia(std::string_view filePath) {
  const std::string dir = ZELK_TRY(resourcesDir());
  const std::string original = ZELK_TRY(fullPath(dir, filePath));
  const std::string folder = ZELK_TRY(mediaCacheDir());
  if (IsVideoResource(filePath)) {
    const KeyFrameIndex index =
        ZELK_TRY_WRAP(video_->ReadKeyFrames(original), "failed to index the clip's key frames");
    std::string json = "[";
    for (size_t i = 0; i < index.size(); ++i) {
      char number[32];
      // Each time is written with six decimals and commas between them, for example
      // [0.000000,2.002000].
      std::snprintf(number, sizeof number, "%s%.6f", i ? "," : "", index[i]);
      json += number;
    }
    json += "]";
    ZELK_TRY(MakeFolders(folder));
    ZELK_TRY(WriteFileAtomically(JoinPath(folder, KeyFramesName(filePath)), json, 0600));
    // A preview copy is requested only when the clip is larger than the preview canvas.
    if (PreviewCopySize(ZELK_TRY(ClipInfo(filePath)))) requestPreviewCopy(filePath);
    return Ok();
  }
  if (!IsImageResource(filePath)) return Ok();
  const models::PictureSize size = ZELK_TRY(PictureSize(filePath));
  // Only pictures of more than full HD's pixel count get a reduced copy.
  if (static_cast<int64_t>(size.width) * size.height <= kBigPicturePixels) return Ok();
  // For example, 6000×4000 halves to 3000, then 1500, then 750 < 800, giving level 2. The picture
  // is then loaded at a minimum width of (6000+3)>>2 = 1500, that is, as 1500×1000.
  const int level = ReductionLevel(size, kPreviewWidth, 1);
  if (level == 0) return Ok();
  const models::PicturePtr picture =
      ZELK_TRY(LoadResource(filePath, (size.width + (1 << level) - 1) >> level, 1));
  // Opaque pictures become a small JPEG; the transparency of others is kept.
  const std::string bytes = ZELK_TRY_WRAP(
      picture->hasAlpha ? EncodePng(picture->pixels.data(), picture->width, picture->height,
                                    picture->stride, /*opaque=*/false)
                        : EncodeJpeg(*picture, 90),
      "failed to encode the reduced copy");
  ZELK_TRY(MakeFolders(folder));
  return WriteFileAtomically(JoinPath(folder, ReducedCopyName(filePath)), bytes, 0600);
}

void ResourceManager::requestPreviewCopy(std::string_view filePath) {
  copies_->Request(std::string(filePath));
}

// This runs on the background copier's thread. It returns early when a fresh copy exists or the
// clip is small, and passes the stop token to the writer so the work can be cancelled.
Status ResourceManager::writePreviewCopy(const std::string& filePath, std::stop_token stop) {
  auto dir = ZELK_TRY(resourcesDir());
  auto original = ZELK_TRY(fullPath(dir, filePath));
  if (freshPreviewCopy(original, filePath)) return Ok();
  auto folder = ZELK_TRY(mediaCacheDir());
  auto clip = ZELK_TRY(ClipInfo(filePath));
  const auto copySize = PreviewCopySize(clip);
  if (!copySize) return Ok();
  ZELK_TRY(MakeFolders(folder));
  if (auto written = video_->WritePreviewCopy(original, JoinPath(folder, PreviewCopyName(filePath)),
                                              copySize->first, copySize->second, std::move(stop));
      !written) {
    return FailWrap("failed to make the clip's preview copy", written.error());
  }
  return Ok();
}

// Blocks until the background copier has no requests left.
void ResourceManager::WaitForPreparedMedia() { copies_->WaitIdle(); }

std::shared_ptr<IResourceManager> NewResourceManager(
    std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<IVideoDecoding> video, PictureCacheLimits limits, PreviewCopies copies) {
  return std::make_shared<ResourceManager>(std::move(sessionDirProvider), limits, std::move(video),
                                           copies);
}

}  // namespace zelk::render
