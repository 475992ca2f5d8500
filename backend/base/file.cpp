/*
 * Reads files and writes them atomically while refusing symbolic links below folders registered
 * with KeepLinksOutOf. Registered folders sit in a mutex-guarded set. ConfinedParts matches a
 * cleaned path against that set and splits the rest into components. CheckNoLinks walks those
 * components with lstat, and OpenForReading walks them with openat and O_NOFOLLOW.
 * WriteFileAtomically checks the target's folder first, writes a temporary file beside the target
 * and renames it over the target. The process umask is captured once during static initialization,
 * because reading it means briefly setting it to zero.
 */
#include "backend/base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "backend/base/fd_guard.h"
#include "backend/base/paths.h"

namespace zelk {
namespace {

// Set by testing::FailNextAtomicWriteAfterTemporaryFile; the exchange in WriteFileAtomically
// clears it, so it fails only the next write that gets that far.
std::atomic<bool> g_fail_next_write{false};

mode_t ProcessUmask() {
  // Read once, before threads start asking.
  static const mode_t mask = [] {
    // The umask can only be read by setting it, so this sets 0 and puts the old value straight
    // back; under umask 022 value is 022 and the process keeps 022.
    mode_t value = ::umask(0);
    ::umask(value);
    return value;
  }();
  return mask;
}

// Forces the umask read during static initialization; WriteFileAtomically refers to this variable
// so it counts as used.
const bool kUmaskRead = (ProcessUmask(), true);

std::mutex g_confinedMutex;
// A function-local static, built on first use, so it does not depend on the initialization order
// of other files; every access holds g_confinedMutex.
std::set<std::string>& ConfinedFolders() {
  static std::set<std::string> folders;
  return folders;
}

// The part of `path` below a confined folder, split at slashes, and that
// folder; nothing when the path lies elsewhere.
struct Confined {
  std::string root;
  std::vector<std::string> parts;
};
std::optional<Confined> ConfinedParts(const std::string& path) {
  const std::string cleaned = CleanPath(path);
  std::lock_guard lock(g_confinedMutex);
  for (const std::string& root : ConfinedFolders()) {
    // A root matches only at a slash boundary: with root /data, the path /data/x matches, while
    // /data and /datafile do not.
    if (cleaned.size() <= root.size() || cleaned.compare(0, root.size(), root) != 0 || cleaned[root.size()] != '/') {
      continue;
    }
    Confined confined{root, {}};
    // Splits the rest at slashes and skips empty pieces; for /data/a/b with root /data, parts
    // become {a, b}.
    size_t start = root.size() + 1;
    while (start < cleaned.size()) {
      size_t end = cleaned.find('/', start);
      if (end == std::string::npos) end = cleaned.size();
      if (end > start) confined.parts.push_back(cleaned.substr(start, end - start));
      start = end + 1;
    }
    return confined;
  }
  return std::nullopt;
}

Error LinkRefused(const std::string& verb, const std::string& path, const std::string& link) {
  return Error(verb + " " + path + ": " + link +
               " is a symbolic link, and links inside zelk's data folder are not followed");
}

}  // namespace

void KeepLinksOutOf(const std::string& folder) {
  const std::string cleaned = CleanPath(folder);
  // An empty or root path is ignored, so the whole filesystem can never be confined; registering a
  // folder twice keeps one entry.
  if (cleaned.empty() || cleaned == "/") return;
  std::lock_guard lock(g_confinedMutex);
  ConfinedFolders().insert(cleaned);
}

Status CheckNoLinks(const std::string& path) {
  auto confined = ConfinedParts(path);
  if (!confined) return Ok();
  std::string current = confined->root;
  for (const std::string& part : confined->parts) {
    current += "/" + part;
    struct stat info {};
    // A part that lstat cannot see ends the walk with success, which matches the rule that parts
    // not yet created are fine.
    if (::lstat(current.c_str(), &info) != 0) return Ok();
    if (S_ISLNK(info.st_mode)) return std::unexpected(LinkRefused("open", path, current));
  }
  return Ok();
}

bool IsPlainFile(const std::string& path) {
  // A link below a confined folder gives false even when it leads to a regular file; lstat also
  // rejects a link at the path itself.
  if (!CheckNoLinks(path)) return false;
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Result<int> OpenForReading(const std::string& path) {
  auto confined = ConfinedParts(path);
  // Paths outside every confined folder, and paths with no part below their root, are opened
  // normally and follow links.
  if (!confined || confined->parts.empty()) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail("open " + path + ": " + SystemErrorText(errno));
    return fd;
  }
  // Each step is opened relative to the one before and never through a
  // link, so nothing can swap a part for a link between a check and the use.
  FdGuard folder(::open(confined->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return Fail("open " + path + ": " + SystemErrorText(errno));
  std::string current = confined->root;
  for (size_t i = 0; i < confined->parts.size(); ++i) {
    const bool last = i + 1 == confined->parts.size();
    current += "/" + confined->parts[i];
    // Every intermediate part must be a folder. O_NOFOLLOW makes openat fail instead of following
    // a link, including at the final file.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY);
    int next = ::openat(folder.Get(), confined->parts[i].c_str(), flags);
    if (next < 0) {
      const int saved = errno;
      struct stat info {};
      // ELOOP and ENOTDIR have other causes too, so the failed part is examined without following
      // it. Only a real link gets the link message; anything else reports the plain system error.
      if ((saved == ELOOP || saved == ENOTDIR) && ::fstatat(folder.Get(), confined->parts[i].c_str(), &info,
                                                            AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        return std::unexpected(LinkRefused("open", path, current));
      }
      return Fail("open " + path + ": " + SystemErrorText(saved));
    }
    // The final descriptor is returned unguarded and belongs to the caller. Reset closes the
    // previous folder descriptor, so no more than two are open at once.
    if (last) return next;
    folder.Reset(next);
  }
  return Fail("open " + path + ": " + SystemErrorText(ENOENT));
}

// Under umask 022 this is 0644; under 077 it is 0600.
mode_t UserFileMode() { return 0666 & ~ProcessUmask(); }

Status WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
  (void)kUmaskRead;
  // Everything before the last slash; for /a/b/c.json the folder is /a/b, and a bare name with no
  // slash uses ".".
  std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  if (folder.empty()) folder = ".";
  // Only the folder is checked, so a link at the target itself is replaced by the rename, never
  // written through.
  ZELK_TRY(CheckNoLinks(folder));
  std::string name(BaseName(path));
  std::string temporary = folder + "/." + name + ".tmp-XXXXXX";
  // mkostemp replaces the six Xs with a unique suffix and creates the file exclusively, so two
  // writers never share a temporary file.
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail("open " + path + ": " + SystemErrorText(errno));
  // Every failure after the temporary file exists closes and removes it, leaving the target
  // untouched.
  const auto fail = [&](const std::string& what, int error_number) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return Fail(what + " " + path + ": " + SystemErrorText(error_number));
  };
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    written += static_cast<size_t>(count);
  }
  // The test hook fails here, after all bytes reached the temporary file, as a full disk would.
  if (g_fail_next_write.exchange(false)) return fail("write", ENOSPC);
  // fchmod ignores the umask, so it is applied by hand: mode 0644 under umask 027 becomes 0640.
  if (::fchmod(fd, mode & ~ProcessUmask()) != 0) return fail("chmod", errno);
  // Syncing before the rename means a crash afterwards cannot leave the target name pointing at a
  // partly written file.
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    return Fail("close " + path + ": " + SystemErrorText(saved));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    return Fail("rename " + path + ": " + SystemErrorText(saved));
  }
  // The rename itself reaches the disk only with its folder: a power cut
  // could otherwise bring back the old document, or none.
  if (const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); directory >= 0) {
    (void)::fsync(directory);
    ::close(directory);
  }
  return Ok();
}

namespace testing {
void FailNextAtomicWriteAfterTemporaryFile() { g_fail_next_write = true; }
}  // namespace testing

std::string SystemErrorText(int error_number) {
  std::string text = std::strerror(error_number);
  // Lowers only the first letter, and only when the second is not upper case, so a message
  // starting with an acronym keeps its capitals.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Result<std::string> ReadWholeFile(const std::string& path) {
  // ZELK_TRY returns the open error unchanged; once the file is open, the descriptor is closed by
  // hand on every path below.
  auto opened = ZELK_TRY(OpenForReading(path));
  const int fd = opened;
  std::string bytes;
  char buffer[65536];
  // Reads in 64 KiB chunks until read returns 0; an interrupted read is retried and keeps what was
  // already appended.
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      return Fail("read " + path + ": " + SystemErrorText(saved));
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return bytes;
}

}  // namespace zelk
