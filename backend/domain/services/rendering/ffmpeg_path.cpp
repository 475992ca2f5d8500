/*
 * Finds the FFmpeg executable from the app settings, turns file paths into absolute "file:"
 * arguments, and runs FFmpeg as a child process with its output kept, polling a cancel flag while
 * it runs.
 */
#include "backend/domain/services/rendering/ffmpeg_path.h"

#include <filesystem>

#include "backend/base/paths.h"
#include "backend/base/process.h"

namespace zelk::domain::rendering {

Result<std::string> GetFFmpegPath(repository::AppSettingsRepository& settings) {
  auto loaded = settings.Load();
  if (!loaded) return FailWrap("failed to load app settings", loaded.error());
  // No stored settings and an empty configured path both fall back to the bare name.
  if (*loaded && !(*loaded)->ffmpeg.executablePath.empty()) return (*loaded)->ffmpeg.executablePath;
  return std::string("ffmpeg");
}

std::string FileArgument(const std::string& path) {
  // An absolute path is only cleaned; a relative one is joined to the current directory, or to the
  // root when that cannot be read.
  if (!path.empty() && path.front() == '/') return "file:" + CleanPath(path);
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return "file:" + JoinPath(error ? std::string("/") : here.string(), path);
}

Result<std::string> RunFFmpeg(const std::string& executable, const std::vector<std::string>& arguments,
                              const std::atomic<bool>* cancelled) {
  auto ffmpeg = ChildProcess::Start(executable, arguments, {.keepOutput = 256 * 1024, .environment = ToolEnvironment()});
  if (!ffmpeg) return Fail("ffmpeg failed: " + ffmpeg.error().Text() + ", output: ");
  (*ffmpeg)->CloseInput();
  // Polling every 50 ms means a set cancel flag kills the process within about that time; the loop
  // then ends once the killed process exits.
  while (!(*ffmpeg)->WaitFor(std::chrono::milliseconds(50))) {
    if (cancelled && *cancelled) (*ffmpeg)->Kill();
  }
  auto ended = (*ffmpeg)->Wait();
  if (!ended) return Fail("ffmpeg failed: " + ended.error().Text() + ", output: " + (*ffmpeg)->Output());
  return (*ffmpeg)->Output();
}

}  // namespace zelk::domain::rendering
