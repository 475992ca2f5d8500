#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "backend/base/error.h"
#include "shell/bound_method.h"

namespace zelk::shell {

// The deepest nesting of arrays and objects a call body may have. The JSON
// library copies, compares and prints values recursively, so a deeper body
// could exhaust the stack of the worker thread.
inline constexpr int kMaxCallJsonDepth = 256;

// Reads the body of POST /api/call/<name>: a JSON array with one value per
// argument of the method, each of the kind the method declares. Answers the
// arguments as JSON texts, or the message of a 400 answer.
[[nodiscard]] Result<std::vector<std::string>> DecodeCallArguments(const std::string& name,
                                                                   const BoundMethod& method,
                                                                   std::string_view body);

// Depth of nesting of a JSON text, counting brackets outside strings.
[[nodiscard]] int JsonDepth(std::string_view text);

}  // namespace zelk::shell
