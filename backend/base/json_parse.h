#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "backend/base/error.h"

namespace zelk {

// Parses JSON text. The error is the parser's own message without the
// library's bracketed prefix ("parse error at line 1, column 2: ..."). This is
// the one place that catches the JSON library's parse exceptions.
[[nodiscard]] Result<nlohmann::json> ParseJson(std::string_view text);

// The same, keeping the members of every object in the order they were read.
[[nodiscard]] Result<nlohmann::ordered_json> ParseOrderedJson(std::string_view text);

}  // namespace zelk
