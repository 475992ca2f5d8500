#pragma once

#include <string>
#include <string_view>

#include "backend/base/error.h"

namespace zelk {

// Lexically cleans a path: repeated separators and "." elements removed, ".."
// resolved against the preceding element, no trailing separator (except "/").
std::string CleanPath(std::string_view path);

// Joins two paths with "/" and cleans the result. An empty part is ignored.
std::string JoinPath(std::string_view base, std::string_view element);

// The last element of a path, accepting "/" and "\" as separators.
std::string_view BaseName(std::string_view path);

// The extension of a name: from the last dot to the end, dot included, when no
// "/" or "\" follows that dot; otherwise empty. Case is kept.
std::string FileExtension(std::string_view name);

std::string ToLower(std::string_view text);

// Resolves a path stored in a document relative to a folder. Only a relative
// path without ".." elements is accepted; "/" and "\" both separate elements.
// Anything else fails with an error naming the path, so that a document can
// never make the program read or delete files outside its folder.
[[nodiscard]] Result<std::string> ResolveInside(std::string_view folder, std::string_view stored);

// ResolveInside, and then the file's real place (symbolic links followed)
// must lie inside the folder too: a link in a project must not open the
// user's other files.
[[nodiscard]] Result<std::string> ResolveMediaInside(std::string_view folder, std::string_view stored);

// True when the file system reports that nothing exists at the path.
bool IsNotExist(const std::string& path);

// True when the path's status can be read.
bool StatOk(const std::string& path);

}  // namespace zelk
