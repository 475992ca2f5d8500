#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelk {

// When the file (or folder) at `path` last changed, in nanoseconds since the
// epoch; nothing when it cannot be looked at (it does not exist).
[[nodiscard]] std::optional<int64_t> FileModifiedAt(const std::string& path);

}  // namespace zelk
