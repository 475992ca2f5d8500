#include "backend/base/log.h"

#include <cstdio>
#include <atomic>
#include <mutex>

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

// The level as the line shows it, in the words the log has always used.
std::string_view LevelWord(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "INFO: ";
    case LogLevel::Warning:
      return "WARNING: ";
    case LogLevel::Error:
      return "ERROR: ";
  }
  return "";
}

std::string Line(const std::tm& local, LogLevel level, std::string_view message) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(stamp);
  line.append(LevelWord(level));
  line.append(message);
  if (line.back() != '\n') line.push_back('\n');
  return line;
}

std::atomic<StandardOutput>& Mode() {
  static std::atomic<StandardOutput> mode{StandardOutput::Shared};
  return mode;
}

void Write(LogLevel level, std::string_view message) {
  if (Mode() == StandardOutput::Reserved) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string line = Line(local, level, message);
  std::lock_guard lock(LogMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
}  // namespace

std::string FormatLogLine(const std::tm& local, LogLevel level, std::string_view message) {
  return Line(local, level, message);
}

void Log(LogLevel level, std::string_view message) { Write(level, message); }

void SetStandardOutput(StandardOutput mode) { Mode() = mode; }

void Print(std::string_view text) {
  const StandardOutput mode = Mode();
  if (mode == StandardOutput::Reserved) return;
  // Beside the log, when standard output is another's: under the log's lock.
  std::lock_guard lock(mode == StandardOutput::Shared ? PrintMutex() : LogMutex());
  std::FILE* stream = mode == StandardOutput::Shared ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace zelk
