#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "backend/base/error.h"
#include "shell/bound_method.h"

namespace zelk::shell {

// Reads the body of POST /api/call/<name>: a JSON array with one value per
// parameter of the method, each of the kind the parameter declares. Answers
// the array, or the message of a 400 answer. A body nested deeper than
// kMaxJsonNesting is refused before it is parsed.
[[nodiscard]] Result<nlohmann::json> DecodeCallArguments(const std::string& name, const BoundMethod& method,
                                                         std::string_view body);

}  // namespace zelk::shell
