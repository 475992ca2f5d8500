#pragma once

#include <string>

#include "backend/base/error.h"

namespace zelk {

// Checks a video's output path before any work is done: a full local path of
// a file (not a folder) whose folder exists and may be written to. The error
// names the path and what is wrong with it, in words the user can act on.
[[nodiscard]] Status CheckOutputPath(const std::string& path);

// The folder where videos go by default: the user's videos folder
// (XDG_VIDEOS_DIR, else ~/Videos) when it exists, else the home folder.
// Nothing is created.
std::string DefaultVideosFolder();

}  // namespace zelk
