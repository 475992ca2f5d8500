#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/ports/app_settings_repository.h"

namespace zelk::render {

namespace repository = domain::repository;

// The FFmpeg executable: the configured path when set, else "ffmpeg" from the
// program search path; either must pass CheckFFmpegProgram.
[[nodiscard]] Result<std::string> GetFFmpegPath(repository::AppSettingsRepository& settings);

// Checks that a program is FFmpeg before it is ever run on the user's media:
// an absolute path to an executable file whose "-version" output starts with
// "ffmpeg version". Fails with "ffmpeg executable not found or invalid:
// <path> (<what was found>)". A program that passed is not run again until
// its file changes.
[[nodiscard]] Status CheckFFmpegProgram(const std::string& path);

// A file FFmpeg writes or reads, in a form it can only take as a local file:
// "file:" and the absolute path (a relative one is resolved against the
// working folder), so that a name such as "-y.mp4" or "http:x" is never read
// as an option or a protocol.
[[nodiscard]] std::string FileArgument(const std::string& path);

// Runs FFmpeg with its output captured; a start failure or a non-zero status
// becomes "ffmpeg failed: <cause>, output: <output>". Once `cancelled` (when
// given) becomes true, FFmpeg is stopped. With `onStandardOutput`, what
// FFmpeg writes to its standard output ("pipe:1") is handed over as it
// arrives and only its messages are captured.
[[nodiscard]] Result<std::string> RunFFmpeg(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::atomic<bool>* cancelled = nullptr,
    std::function<void(std::string_view)> onStandardOutput = {});

}  // namespace zelk::render
