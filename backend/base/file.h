#pragma once

#include <string>

#include "backend/base/error.h"

namespace zelk {

// Reads a whole file. The error reads like "open <path>: no such file or directory".
[[nodiscard]] Result<std::string> ReadWholeFile(const std::string& path);

// The text of a system error number in the style of file errors: lower case
// ("no such file or directory").
std::string SystemErrorText(int error_number);

}  // namespace zelk
