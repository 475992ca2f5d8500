#include "backend/base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "backend/base/paths.h"

namespace zelk {
namespace {

std::atomic<bool> g_fail_next_write{false};

mode_t ProcessUmask() {
  // Read once, before threads start asking.
  static const mode_t mask = [] {
    mode_t value = ::umask(0);
    ::umask(value);
    return value;
  }();
  return mask;
}

const bool kUmaskRead = (ProcessUmask(), true);

}  // namespace

Status WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
  (void)kUmaskRead;
  std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  if (folder.empty()) folder = ".";
  std::string name(BaseName(path));
  std::string temporary = folder + "/." + name + ".tmp-XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail("open " + path + ": " + SystemErrorText(errno));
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
  if (g_fail_next_write.exchange(false)) return fail("write", ENOSPC);
  if (::fchmod(fd, mode & ~ProcessUmask()) != 0) return fail("chmod", errno);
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
  return Ok();
}

namespace testing {
void FailNextAtomicWriteAfterTemporaryFile() { g_fail_next_write = true; }
}  // namespace testing

std::string SystemErrorText(int error_number) {
  std::string text = std::strerror(error_number);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Result<std::string> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("open " + path + ": " + SystemErrorText(errno));
  std::string bytes;
  char buffer[65536];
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
