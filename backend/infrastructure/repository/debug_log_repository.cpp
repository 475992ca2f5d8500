#include "backend/infrastructure/repository/debug_log_repository.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/infrastructure/repository/document_file.h"

namespace zelk::infrastructure::repository {
namespace {

std::string FileName(const char* kind) {
  auto now = std::chrono::system_clock::now();
  auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char name[96];
  std::snprintf(name, sizeof name, "%s-%03d-%s.md", stamp, static_cast<int>(milliseconds), kind);
  return name;
}

class DebugLogRepositoryImpl final : public domain::repository::DebugLogRepository {
 public:
  Status SavePromptRequest(const std::string& text) override { return record(text, "request"); }
  Status SavePromptResponse(const std::string& text) override { return record(text, "response"); }

 private:
  Status record(const std::string& text, const char* kind) {
    const char* configured = std::getenv("DEBUG_LOG_PROMPTS");
    if (!configured || !*configured) return Ok();
    std::string name = FileName(kind);
    const char* folder_value = std::getenv("DEBUG_LOG_PROMPTS");
    if (!folder_value || !*folder_value) {
      Log("Warning: failed to get debug log directory: DEBUG_LOG_PROMPTS environment variable is not set");
      return Ok();
    }
    std::string folder = folder_value;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      Log("Warning: failed to create debug log directory: mkdir " + folder + ": " + error.message());
      return Ok();
    }
    ::chmod(folder.c_str(), 0700);
    std::string path = JoinPath(folder, name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
      Log("Warning: failed to write debug log file " + path + ": open " + path + ": " + SystemErrorText(errno));
      return Ok();
    }
    size_t written = 0;
    while (written < text.size()) {
      ssize_t count = ::write(fd, text.data() + written, text.size() - written);
      if (count < 0) {
        if (errno == EINTR) continue;
        Log("Warning: failed to write debug log file " + path + ": write: " + SystemErrorText(errno));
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
