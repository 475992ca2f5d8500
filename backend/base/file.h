#pragma once

#include <sys/types.h>

#include <string>

#include "backend/base/error.h"

namespace zelk {

// Reads a whole file. The error reads like "open <path>: no such file or directory".
[[nodiscard]] Result<std::string> ReadWholeFile(const std::string& path);

// The text of a system error number in the style of file errors: lower case
// ("no such file or directory").
std::string SystemErrorText(int error_number);

// Replaces a file atomically: the bytes go to a temporary file in the same
// folder, which is flushed to disk, given `mode` (less the process umask) and
// renamed over the target. On any failure the old file is left untouched and
// the temporary file is removed. The folder must exist.
[[nodiscard]] Status WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);

namespace testing {
// Makes the next atomic write fail after its temporary file was written,
// as a full disk or a crash would (for tests).
void FailNextAtomicWriteAfterTemporaryFile();
}  // namespace testing

}  // namespace zelk
