/*
 * Resolves stored resource paths inside the session's resources folder, sorts file names into
 * pictures and sound by extension, decodes PNG and JPEG pictures, and checks resource records
 * before rendering. LoadResource gets the folder from the session directory provider, resolves the
 * stored path inside it, and opens the file. When fstat on the open descriptor reports a regular
 * file, it first asks a least-recently-used cache keyed by full path and file identity. On a miss
 * it reads every byte, decodes by extension and stores the result. Find and Put each hold the
 * cache's own mutex, but decoding runs outside it, so two callers may decode the same file at
 * once; the later Put then replaces the earlier entry.
 */
#include "backend/domain/services/rendering/resource_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>

#include "backend/base/paths.h"
#include "backend/domain/services/rendering/picture_codec.h"

namespace zelk::domain::rendering {
namespace {

// Candidates are written lower-case with the leading dot, because HasExtension compares them
// against the lowered extension exactly.
constexpr std::array<std::string_view, 3> kImageExtensions = {".png", ".jpg", ".jpeg"};
constexpr std::array<std::string_view, 5> kAudioExtensions = {".mp3", ".wav", ".ogg", ".m4a", ".aac"};

template <size_t N>
bool HasExtension(std::string_view name, const std::array<std::string_view, N>& extensions) {
  // Lowering first makes "PHOTO.JPG" match ".jpg"; only an exact match with one candidate counts.
  const std::string extension = ToLower(FileExtension(name));
  for (std::string_view candidate : extensions) {
    if (extension == candidate) return true;
  }
  return false;
}

std::string ErrnoText(int error) { return std::strerror(error); }

// Reads a whole open file descriptor; the caller closes it.
Result<std::string> ReadAll(int fd) {
  std::string bytes;
  struct stat info {};
  // The size only reserves space up front; when fstat fails or reports zero, reading still runs to
  // end of file, so the whole content is returned either way.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A read cut short by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      return Fail("read: " + ErrnoText(errno));
    }
    // A zero-byte read is end of file; an empty file gives an empty string, not an error.
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

// A cached picture stays valid only while all five fields match: an edit changes size or
// modification time, and a file replaced at the same path changes device or inode.
struct FileIdentity {
  off_t size = 0;
  timespec modified{};
  dev_t device = 0;
  ino_t inode = 0;
  // Compares field by field because timespec has no equality operator of its own; nanoseconds are
  // included so two writes within the same second still differ.
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec && a.device == b.device && a.inode == b.inode;
  }
};

FileIdentity IdentityOf(const struct stat& info) {
  return {info.st_size, info.st_mtim, info.st_dev, info.st_ino};
}

}  // namespace

// A small least-recently-used set of decoded pictures keyed by full path.
struct ResourceManager::Cache {
  // Holds the path and identity the picture was decoded from; `picture` is shared with callers, so
  // evicting an entry does not free a picture still in use.
  struct Entry {
    std::string path;
    FileIdentity identity;
    models::PicturePtr picture;
  };
  PictureCacheLimits limits;
  std::mutex mutex;
  std::list<Entry> entries;  // most recently used first
  // The sum of pixels.size() over all entries; every erase and push below adjusts it so that it
  // stays equal to that sum.
  size_t bytes = 0;

  // Scans linearly, which is cheap at the default limit of 16 entries. A path whose identity
  // changed is dropped and reported as a miss, so the caller decodes the new content and its Put
  // stores fresh data.
  models::PicturePtr Find(const std::string& path, const FileIdentity& identity) {
    std::lock_guard lock(mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->path != path) continue;
      if (!(it->identity == identity)) {
        bytes -= it->picture->pixels.size();
        entries.erase(it);
        return nullptr;
      }
      // splice moves the node to the front without copying it, marking it most recently used.
      entries.splice(entries.begin(), entries, it);
      return entries.front().picture;
    }
    return nullptr;
  }

  // A picture bigger than maxBytes on its own, or any picture when maxEntries is zero, is never
  // stored. Otherwise the eviction loop would empty the whole cache, the new entry included.
  void Put(const std::string& path, const FileIdentity& identity, models::PicturePtr picture) {
    const size_t size = picture->pixels.size();
    if (limits.maxEntries == 0 || size > limits.maxBytes) return;
    std::lock_guard lock(mutex);
    // Any older entry for the same path is removed first, so each path appears at most once.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->path == path) {
        bytes -= it->picture->pixels.size();
        entries.erase(it);
        break;
      }
    }
    entries.push_front({path, identity, std::move(picture)});
    bytes += size;
    // Evicts from the back, the least recently used, until both limits hold. Example: with 16
    // entries at maxEntries 16, a new Put makes 17 and pops one. Because the new entry alone fits
    // maxBytes, the loop stops before reaching it.
    while (entries.size() > limits.maxEntries || bytes > limits.maxBytes) {
      bytes -= entries.back().picture->pixels.size();
      entries.pop_back();
    }
  }
};

ResourceManager::ResourceManager(std::shared_ptr<services::SessionDirProvider> sessionDirProvider,
                                 PictureCacheLimits limits)
    : sessionDirProvider_(std::move(sessionDirProvider)), cache_(std::make_unique<Cache>()) {
  // The limits are set once here and never changed, which is why Put reads them before taking the
  // lock.
  cache_->limits = limits;
}

// Defined here, where Cache is complete, so that the unique_ptr can delete it.
ResourceManager::~ResourceManager() = default;

bool ResourceManager::IsAudioResource(std::string_view fileName) const {
  return HasExtension(fileName, kAudioExtensions);
}

bool ResourceManager::IsImageResource(std::string_view fileName) const {
  return HasExtension(fileName, kImageExtensions);
}

Result<std::string> ResourceManager::resourcesDir() {
  auto dir = sessionDirProvider_->GetResourcesDir();
  if (!dir) return FailWrap("failed to get resources directory", dir.error());
  return *dir;
}

Result<std::string> ResourceManager::fullPath(const std::string& resourcesDir, std::string_view stored) const {
  // Stored paths are relative and may use either separator; anything that
  // would leave the resources folder is refused.
  return ResolveInside(resourcesDir, stored);
}

Result<models::PicturePtr> ResourceManager::LoadResource(std::string_view filePath) {
  auto dir = resourcesDir();
  if (!dir) return std::unexpected(dir.error());
  auto path = fullPath(*dir, filePath);
  if (!path) return std::unexpected(path.error());

  // O_CLOEXEC keeps the descriptor from being inherited by child processes the program starts.
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return Fail("failed to open resource file " + *path + ": open " + *path + ": " + ErrnoText(error));
  }
  struct stat info {};
  // The identity comes from the descriptor that is then read, so it describes exactly those bytes
  // even if the path is replaced afterwards. Non-regular files, or an fstat failure, skip the
  // cache both ways and are decoded on every call.
  const bool haveIdentity = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const FileIdentity identity = haveIdentity ? IdentityOf(info) : FileIdentity{};
  if (haveIdentity) {
    if (auto cached = cache_->Find(*path, identity)) {
      ::close(fd);
      return cached;
    }
  }

  // The format is chosen by the name alone, not by the file's content; ".JPEG" lowers to ".jpeg".
  const std::string extension = ToLower(FileExtension(*path));
  const bool jpeg = extension == ".jpg" || extension == ".jpeg";
  const bool png = extension == ".png";
  if (!jpeg && !png) {
    ::close(fd);
    return Fail("unsupported image format: " + extension);
  }
  auto bytes = ReadAll(fd);
  ::close(fd);
  const char* kind = jpeg ? "JPEG" : "PNG";
  // A read failure is reported under the same "failed to decode" heading as a decode failure.
  if (!bytes) return FailWrap(std::string("failed to decode ") + kind + " file " + *path, bytes.error());
  auto picture = jpeg ? DecodeJpeg(*bytes) : DecodePng(*bytes);
  if (!picture) return FailWrap(std::string("failed to decode ") + kind + " file " + *path, picture.error());
  // One immutable shared picture serves both the cache and every caller.
  auto shared = std::make_shared<const models::Picture>(std::move(*picture));
  if (haveIdentity) cache_->Put(*path, identity, shared);
  return shared;
}

// Each record's file is looked up by its type. "imageAnimation" records are skipped unchecked, and
// an unknown type ends the check at once.
Status ResourceManager::ValidateResourcePaths(const std::vector<models::Resource>& resources) {
  auto dir = resourcesDir();
  if (!dir) return std::unexpected(dir.error());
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
      return Fail("unsupported resource type: " + resource.type + " (ResourceID=" + resource.id + ")");
    }
    // A record of a known type with no sub-record, or with an empty path, fails here.
    if (filePath == nullptr || filePath->empty()) return Fail("file path is empty for resource: " + resource.id);
    auto path = fullPath(*dir, *filePath);
    if (!path) return std::unexpected(path.error());
    if (!StatOk(*path)) return Fail("resource file not found: " + *filePath + " (full path: " + *path + ")");
    // Existence is checked before format. Video records are held to the same image and audio
    // extensions as the others.
    if (!IsImageResource(*filePath) && !IsAudioResource(*filePath)) {
      // The list in this message repeats kImageExtensions and kAudioExtensions by hand and must be
      // kept in step with them.
      return Fail("unsupported file format for resource " + resource.id + ": " + ToLower(FileExtension(*filePath)) +
                  " (supported: .png, .jpg, .jpeg, .mp3, .wav, .ogg, .m4a, .aac)");
    }
  }
  return Ok();
}

std::shared_ptr<IResourceManager> NewResourceManager(
    std::shared_ptr<services::SessionDirProvider> sessionDirProvider) {
  // Default limits: 16 entries and 256 MiB of pixel data.
  return std::make_shared<ResourceManager>(std::move(sessionDirProvider), PictureCacheLimits{});
}

}  // namespace zelk::domain::rendering
