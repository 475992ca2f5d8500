#pragma once

#include <string>

#include "backend/base/error.h"

namespace zelk::domain::services {

// The longest project name, in characters.
inline constexpr size_t kMaxProjectNameCharacters = 200;

// A project name as the user typed it, made ready to store: trimmed, and
// refused when it is longer than kMaxProjectNameCharacters, is not UTF-8, or
// holds a control character (C0, DEL, C1) or a text-direction override or
// isolate (U+202A–U+202E, U+2066–U+2069), which would let a name hide or
// reorder what the project list shows.
[[nodiscard]] Result<std::string> CheckProjectName(const std::string& typed);

}  // namespace zelk::domain::services
