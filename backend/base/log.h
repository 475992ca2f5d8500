#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace zelk {

// How much a log line matters: progress, something that went wrong but the
// work goes on, or a failure of the work.
enum class LogLevel { Info, Warning, Error };

// Writes one line to standard error: the local date and time, the level and
// the message, "2024/05/01 09:30:00 WARNING: the message". Safe to call from
// any thread.
void Log(LogLevel level, std::string_view message);

// Who writes to standard output. Shared: Print writes there, the log to
// standard error (the window and the server). The command line's jobs tell
// their own progress there and keep it to themselves: Reserved drops the log
// and Print's lines; Verbose writes both to standard error (--verbose).
enum class StandardOutput { Shared, Reserved, Verbose };
void SetStandardOutput(StandardOutput mode);

// The line Log writes for a message at a given local time, its line feed
// included.
[[nodiscard]] std::string FormatLogLine(const std::tm& local, LogLevel level,
                                        std::string_view message);

// Writes one line (or text ending in its own line feed) to standard output,
// for progress lines meant for the terminal rather than the log.
void Print(std::string_view text);

}  // namespace zelk
