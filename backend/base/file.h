#pragma once

#include <sys/types.h>

#include <string>

#include "backend/base/error.h"

namespace zelk {

// Marks a folder whose contents only zelk writes (its data folder). Below
// such a folder no symbolic link is ever followed: a link planted there could
// otherwise make zelk read a file from elsewhere into a project, or write a
// project's files elsewhere. The folder itself may be reached through links.
void KeepLinksOutOf(const std::string& folder);

// Fails ("<path>: <part> is a symbolic link...") when a part of `path` below
// a folder given to KeepLinksOutOf is a symbolic link; parts that do not exist
// yet are fine. Paths elsewhere always pass.
[[nodiscard]] Status CheckNoLinks(const std::string& path);

// True when `path` is a regular file reached without a symbolic link below a
// folder given to KeepLinksOutOf.
[[nodiscard]] bool IsPlainFile(const std::string& path);

// Opens a file for reading (the descriptor closes on exec), following no
// symbolic link below a folder given to KeepLinksOutOf. Errors read like
// ReadWholeFile's.
[[nodiscard]] Result<int> OpenForReading(const std::string& path);

// Reads a whole file. The error reads like "open <path>: no such file or directory".
[[nodiscard]] Result<std::string> ReadWholeFile(const std::string& path);

// The mode a file the user keeps outside the data folder (a rendered video)
// gets: what their umask grants, as for any file they make themselves.
mode_t UserFileMode();

// The text of a system error number in the style of file errors: lower case
// ("no such file or directory").
std::string SystemErrorText(int error_number);

// Replaces a file atomically: the bytes go to a temporary file in the same
// folder, which is flushed to disk, given `mode` (less the process umask) and
// renamed over the target. On any failure the old file is left untouched and
// the temporary file is removed. The folder must exist; below a folder given
// to KeepLinksOutOf it must be reached without symbolic links (a link at the
// target itself is replaced, never followed).
[[nodiscard]] Status WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);

namespace testing {
// Makes the next atomic write fail after its temporary file was written,
// as a full disk or a crash would (for tests).
void FailNextAtomicWriteAfterTemporaryFile();
}  // namespace testing

}  // namespace zelk
