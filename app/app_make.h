#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/domain/models/publishing_settings.h"
#include "backend/domain/models/voice_settings.h"

namespace zelk {

// The exit statuses of the command line's jobs (`zelk make`, `edit`, `list`).
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;         // a job failed (or one job of a batch)
inline constexpr int kExitBadUsage = 2;       // the command line or a file it names is wrong
inline constexpr int kExitNotConfigured = 3;  // no model key or address, no FFmpeg

// "srt,vtt,track" (any of them) or "none"; false for anything else.
bool ParseSubtitles(const std::string& list, domain::models::SubtitleChoice& choice);

// What `zelk make` is asked to do.
struct MakeOptions {
  std::string description;
  std::vector<std::string> files;
  std::string output;  // empty: "<project name>.mp4" in the working folder
  bool overwrite = false;
  int64_t width = 0;  // 0: the project's default size
  int64_t height = 0;
  int64_t fps = 0;  // 0: the project's default rate
  std::string quality;
  std::optional<domain::models::SubtitleChoice> subtitles;
  std::map<std::string, domain::models::VoiceSettings> voices;
  std::string project;  // the project's name; empty: from the description
  bool noReview = false;
  bool json = false;
  bool verbose = false;
  // A batch: the file of jobs and how many run at once.
  std::string batch;
  int jobs = 1;
  // With a batch: the options given beside --batch, which every job takes
  // unless its line says otherwise.
  std::vector<std::string> shared;
};

// Reads `zelk make`'s arguments (those after "make"); false with the reason
// in `error` for a bad usage.
bool ParseMakeOptions(const std::vector<std::string>& arguments, MakeOptions& options,
                      std::string& error);

// The command line's jobs. Each answers the process's exit status.
// `arguments` are those after the command's name.
int MakeFromCommandLine(const std::vector<std::string>& arguments);
int EditFromCommandLine(const std::vector<std::string>& arguments);
int ListFromCommandLine(const std::vector<std::string>& arguments);

// `zelk make --batch`: runs the jobs of the file, `jobs` at a time, each as a
// `zelk make` of its own, and prints each one's outcome on a line.
int RunBatch(const MakeOptions& options);

// The arguments of `zelk make` that one line of a batch file stands for
// (`{"description": …, "files": […], "format": "9:16", "no-review": true}`);
// false with the reason for a line that is not such an object.
bool BatchJobArguments(const std::string& line, std::vector<std::string>& arguments,
                       std::string& error);

}  // namespace zelk
