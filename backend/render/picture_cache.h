#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <future>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "backend/base/error.h"
#include "backend/domain/models/picture.h"
#include "backend/render/resource_manager.h"

namespace zelk::render {

// What tells a file from the one that was at its path before: a picture
// cached from a file is used only while the file is the same one.
struct FileIdentity {
  off_t size = 0;
  timespec modified{};
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec && a.device == b.device && a.inode == b.inode;
  }
};

FileIdentity IdentityOf(const struct stat& info);

// Decoded pictures keyed by full path and reduction level, least recently
// used first out within a byte budget, and the sizes read from headers. A
// picture wanted by several threads at once is decoded once.
struct PictureCache {
  struct Entry {
    std::string key;
    FileIdentity identity;
    models::PicturePtr picture;
  };
  PictureCacheLimits limits;
  std::mutex mutex;
  std::list<Entry> entries;  // most recently used first
  size_t bytes = 0;
  std::map<std::string, std::shared_future<Result<models::PicturePtr>>> loading;
  std::map<std::string, std::pair<FileIdentity, models::PictureSize>> sizes;
  std::map<std::string, std::pair<FileIdentity, VideoClipInfo>> clips;

  // Under the mutex.
  models::PicturePtr find(const std::string& key, const FileIdentity& identity);

  // Under the mutex.
  void put(const std::string& key, const FileIdentity& identity, models::PicturePtr picture);
};

}  // namespace zelk::render
