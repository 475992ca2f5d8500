/*
 * Makes uniquely named private folders and ties each one's life to a TempFolder object: Create
 * makes the folder and takes a non-blocking exclusive flock on it, and the destructor removes the
 * tree before closing that descriptor, so the folder stays locked until it is gone.
 */
#include "backend/base/temp_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "backend/base/paths.h"

namespace zelk {

std::string TemporaryFolderOr(const std::string& parent) {
  if (!parent.empty()) return parent;
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

Result<std::unique_ptr<TempFolder>> TempFolder::Create(const std::string& parent, const std::string& prefix) {
  std::string pattern = JoinPath(TemporaryFolderOr(parent), prefix + "XXXXXX");
  // mkdtemp picks a new random name and creates it with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) return Fail("mkdir " + pattern + ": " + std::strerror(errno));
  const int lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A folder that cannot be opened or locked is still returned; it is just not marked as in use.
  if (lock >= 0) (void)::flock(lock, LOCK_EX | LOCK_NB);
  return std::unique_ptr<TempFolder>(new TempFolder(std::move(pattern), lock));
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  if (lock_ >= 0) ::close(lock_);
}

}  // namespace zelk
