#pragma once

#include <map>
#include <string>
#include <string_view>

#include "backend/base/error.h"

namespace zelk::prompts {

// Fills the slots of a template ("{{ .Name }}") in one pass: an inserted value
// is never scanned again, so slot syntax or code fences inside a value arrive
// unchanged. A slot naming no value fails execution.
[[nodiscard]] Result<std::string> ExecuteTemplate(std::string_view name, std::string_view text,
                                                  const std::map<std::string, std::string>& values);

}  // namespace zelk::prompts
