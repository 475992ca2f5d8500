#pragma once

#include <memory>
#include <string>

#include "backend/base/error.h"

namespace zelk {

// `parent`, or the system's temporary folder ($TMPDIR, else /tmp) when it is empty.
[[nodiscard]] std::string TemporaryFolderOr(const std::string& parent);

// A private folder (mode 0700) with a new random name, removed with all it
// holds when the guard goes away, on every way out. While it exists its
// process holds a lock on it, so a later run can tell one left behind by a
// crash (FolderHeld, SweepTempFolders) from one in use.
class TempFolder {
 public:
  // Creates "<parent>/<prefix>XXXXXX"; an empty parent means the system's
  // temporary folder ($TMPDIR, else /tmp).
  [[nodiscard]] static Result<std::unique_ptr<TempFolder>> Create(const std::string& parent, const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  TempFolder(std::string path, int lock) : path_(std::move(path)), lock_(lock) {}
  std::string path_;
  int lock_ = -1;
};

}  // namespace zelk
