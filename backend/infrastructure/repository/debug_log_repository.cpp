#include "backend/infrastructure/repository/debug_log_repository.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"

namespace zelk::infrastructure::repository {
namespace {

using Clock = std::chrono::system_clock;

// "20260102-150405-007-request.md" for a record made at that local time.
std::string FileName(Clock::time_point at, const char* kind) {
  auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
  std::time_t seconds = Clock::to_time_t(at);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char name[96];
  std::snprintf(name, sizeof name, "%s-%03d-%s.md", stamp, static_cast<int>(milliseconds), kind);
  return name;
}

// Opens a new record file. Two records of one kind made within the same
// millisecond would share a name; the later one takes the next free
// millisecond, so both are kept and the names stay in order.
int OpenNewRecord(const std::string& folder, Clock::time_point at, const char* kind, std::string& path) {
  constexpr int kAttempts = 1000;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    path = JoinPath(folder, FileName(at + std::chrono::milliseconds(attempt), kind));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The moment a record is named after: now, or a millisecond after the
// previous record of this process if that is later, so that the names sort
// in the order the records were made whatever their kind ("request" would
// sort before a "response" of the same millisecond).
Clock::time_point NextRecordTime() {
  static std::mutex mutex;
  static Clock::time_point last;
  std::lock_guard lock(mutex);
  const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(Clock::now());
  last = std::max<Clock::time_point>(now, last + std::chrono::milliseconds(1));
  return last;
}

class DebugLogRepositoryImpl final : public domain::repository::DebugLogRepository {
 public:
  Status SavePromptRequest(const std::string& text) override { return record(text, "request"); }
  Status SavePromptResponse(const std::string& text) override { return record(text, "response"); }

 private:
  Status record(const std::string& text, const char* kind) {
    const char* configured = std::getenv("DEBUG_LOG_PROMPTS");
    if (!configured || !*configured) return Ok();
    const auto now = NextRecordTime();
    const char* folder_value = std::getenv("DEBUG_LOG_PROMPTS");
    if (!folder_value || !*folder_value) {
      Log(LogLevel::Warning,
          "failed to get debug log directory: DEBUG_LOG_PROMPTS environment variable is not set");
      return Ok();
    }
    std::string folder = folder_value;
    if (auto created = MakeFolders(folder); !created) {
      Log(LogLevel::Warning, "failed to create debug log directory: " + created.error().Text());
      return Ok();
    }
    std::string path;
    int fd = OpenNewRecord(folder, now, kind, path);
    if (fd < 0) {
      Log(LogLevel::Warning, "failed to write debug log file " + path + ": open " + path + ": " +
                                 SystemErrorText(errno));
      return Ok();
    }
    size_t written = 0;
    while (written < text.size()) {
      ssize_t count = ::write(fd, text.data() + written, text.size() - written);
      if (count < 0) {
        if (errno == EINTR) continue;
        Log(LogLevel::Warning,
            "failed to write debug log file " + path + ": write: " + SystemErrorText(errno));
        break;
      }
      written += static_cast<size_t>(count);
    }
    ::close(fd);
    return Ok();
  }
};

}  // namespace

std::shared_ptr<domain::repository::DebugLogRepository> NewDebugLogRepository() {
  return std::make_shared<DebugLogRepositoryImpl>();
}

}  // namespace zelk::infrastructure::repository
