/*
 * Finds the FFmpeg program and runs it. GetFFmpegPath takes the configured path, or searches the
 * program path, and then passes the result through CheckFFmpegProgram. That check runs "-version"
 * only for a new path, or for one whose file's device, inode, size or modification time has
 * changed since it last passed. Passed programs are recorded in a process-wide map guarded by a
 * mutex. RunFFmpeg starts the program, polls it for cancellation and returns its captured output.
 */
#include "backend/render/ffmpeg_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

#include "backend/base/paths.h"
#include "backend/base/process.h"

namespace zelk::render {

namespace repository = domain::repository;

namespace {

// The programs that passed the check, with the identity of their file then.
struct CheckedPrograms {
  std::mutex mutex;
  // Keyed by path, each mapped to the file identity recorded from stat when the check passed.
  std::map<std::string, std::tuple<dev_t, ino_t, off_t, timespec>> passed;
};
CheckedPrograms& Checked() {
  static CheckedPrograms checked;
  return checked;
}

Error NotFFmpeg(const std::string& path, const std::string& found) {
  return Error(codes::FfmpegNotFfmpeg,
               "ffmpeg executable not found or invalid: " + path + " (" + found + ")",
               {{"path", path}});
}

}  // namespace

Status CheckFFmpegProgram(const std::string& path) {
  if (path.empty() || path.front() != '/')
    return std::unexpected(NotFFmpeg(path, "a full path starting with / is needed"));
  struct stat info {};
  // stat follows symbolic links, so the recorded identity is that of the link's target.
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(NotFFmpeg(path, "nothing is there"));
  if (!S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0) {
    return std::unexpected(NotFFmpeg(path, "not an executable file"));
  }
  const auto identity = std::make_tuple(info.st_dev, info.st_ino, info.st_size, info.st_mtim);
  {
    std::lock_guard lock(Checked().mutex);
    auto it = Checked().passed.find(path);
    // timespec has no equality operator, so seconds and nanoseconds are compared separately.
    if (it != Checked().passed.end() && std::get<0>(it->second) == info.st_dev &&
        std::get<1>(it->second) == info.st_ino && std::get<2>(it->second) == info.st_size &&
        std::get<3>(it->second).tv_sec == info.st_mtim.tv_sec &&
        std::get<3>(it->second).tv_nsec == info.st_mtim.tv_nsec) {
      return Ok();
    }
  }
  std::string output;
  auto ran = RunProcess(path, {"-version"},
                        {.capture = OutputCapture::StdoutOnly,
                         .timeout = std::chrono::seconds(15),
                         .environment = ToolEnvironment()},
                        &output);
  if (!ran) return std::unexpected(NotFFmpeg(path, "-version failed: " + ran.error().Text()));
  // An rfind starting at position 0 tests only whether the output begins with the prefix.
  if (ran->output.rfind("ffmpeg version", 0) != 0) {
    std::string first = ran->output.substr(0, ran->output.find('\n'));
    // The first printed line is cut to 60 characters, with "..." added, before it goes into the
    // error.
    if (first.size() > 60) first = first.substr(0, 60) + "...";
    return std::unexpected(NotFFmpeg(path, first.empty()
                                               ? "not FFmpeg: -version printed nothing"
                                               : "not FFmpeg: -version printed \"" + first + "\""));
  }
  std::lock_guard lock(Checked().mutex);
  // insert_or_assign replaces the identity of a file that passed earlier but has since changed.
  Checked().passed.insert_or_assign(path, identity);
  return Ok();
}

Result<std::string> GetFFmpegPath(repository::AppSettingsRepository& settings) {
  auto loaded = ZELK_TRY_WRAP(settings.Load(), "failed to load app settings");
  std::string path;
  // With no saved settings, or an empty configured path, the program path is searched.
  if (loaded && !loaded->ffmpeg.executablePath.empty()) {
    path = loaded->ffmpeg.executablePath;
  } else {
    path = FindInPath("ffmpeg");
    if (path.empty())
      return Fail(codes::FfmpegMissing, "exec: \"ffmpeg\": executable file not found in $PATH");
  }
  ZELK_TRY(CheckFFmpegProgram(path));
  return path;
}

std::string FileArgument(const std::string& path) {
  // For example, "-y.mp4" in working folder /work becomes "file:/work/-y.mp4"; if the working
  // folder cannot be read, "/" is used.
  if (!path.empty() && path.front() == '/') return "file:" + CleanPath(path);
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return "file:" + JoinPath(error ? std::string("/") : here.string(), path);
}

Result<std::string> RunFFmpeg(const std::string& executable,
                              const std::vector<std::string>& arguments,
                              const std::atomic<bool>* cancelled,
                              std::function<void(std::string_view)> onStandardOutput) {
  // keepOutput bounds the captured output at 256 KiB.
  auto ffmpeg = ChildProcess::Start(executable, arguments,
                                    {.keepOutput = 256 * 1024,
                                     .environment = ToolEnvironment(),
                                     .onStandardOutput = std::move(onStandardOutput)});
  if (!ffmpeg) return Fail("ffmpeg failed: " + ffmpeg.error().Text() + ", output: ");
  (*ffmpeg)->CloseInput();
  // Polls every 50 ms; once cancelled, Kill is sent on each poll until the process exits.
  while (!(*ffmpeg)->WaitFor(std::chrono::milliseconds(50))) {
    if (cancelled && *cancelled) (*ffmpeg)->Kill();
  }
  auto ended = (*ffmpeg)->Wait();
  // A failed exit reports the output captured up to that point.
  if (!ended)
    return Fail("ffmpeg failed: " + ended.error().Text() + ", output: " + (*ffmpeg)->Output());
  return (*ffmpeg)->Output();
}

}  // namespace zelk::render
