/*
 * Gives a file's modification time, in nanoseconds since the epoch, from stat, or nothing when
 * stat fails.
 */
#include "backend/base/file_times.h"

#include <sys/stat.h>

namespace zelk {

std::optional<int64_t> FileModifiedAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace zelk
