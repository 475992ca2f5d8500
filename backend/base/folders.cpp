#include "backend/base/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "backend/base/file.h"
#include "backend/base/paths.h"

namespace zelk {

Status MakeFolders(const std::string& path, mode_t mode) {
  const std::string cleaned = CleanPath(path);
  size_t start = 0;
  while (start <= cleaned.size()) {
    size_t end = cleaned.find('/', start);
    if (end == std::string::npos) end = cleaned.size();
    const std::string current = cleaned.substr(0, end);
    start = end + 1;
    if (current.empty() || current == ".") continue;
    if (::mkdir(current.c_str(), mode) == 0) {
      ::chmod(current.c_str(), mode);
    } else if (errno != EEXIST) {
      return Fail("mkdir " + current + ": " + std::strerror(errno));
    }
  }
  // A folder of the data folder that is a link would take what is written
  // into it elsewhere.
  ZELK_TRY(CheckNoLinks(cleaned));
  struct stat info {};
  if (::stat(cleaned.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Fail("mkdir " + cleaned + ": not a directory");
  }
  return Ok();
}

}  // namespace zelk
