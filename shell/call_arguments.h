#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "backend/base/error.h"
#include "shell/bound_method.h"

namespace zelk::shell {

// Reads the body of POST /api/call/<name>: a JSON array with one value per
// argument of the method, each of the kind the method declares. Answers the
// arguments as JSON texts, or the message of a 400 answer. A body nested
// deeper than kMaxJsonNesting is refused before it is parsed.
[[nodiscard]] Result<std::vector<std::string>> DecodeCallArguments(const std::string& name,
                                                                   const BoundMethod& method,
                                                                   std::string_view body);

}  // namespace zelk::shell
