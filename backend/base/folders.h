#pragma once

#include <sys/types.h>

#include <string>

#include "backend/base/error.h"

namespace zelk {

// Creates a folder and its missing parents; every folder it creates gets
// exactly `mode` whatever the umask (the user's media and settings are theirs
// alone), and an existing folder is no error and keeps its mode. The error
// reads like "mkdir <path>: <reason>".
[[nodiscard]] Status MakeFolders(const std::string& path, mode_t mode = 0700);

}  // namespace zelk
