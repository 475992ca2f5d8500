#include "backend/base/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace zelk {
namespace {
// One lock per stream: a stalled reader of one stream must not stop writers
// of the other.
std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}
std::mutex& PrintMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

void Log(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[32];
  std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(prefix);
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::lock_guard lock(LogMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Print(std::string_view text) {
  std::lock_guard lock(PrintMutex());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zelk
