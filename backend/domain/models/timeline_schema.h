#pragma once

#include <string_view>

namespace zelk::domain::models {

// The JSON Schema of a timeline document, written as YAML. The same text is put
// into the model's prompts verbatim and compiled for validation.
[[nodiscard]] std::string_view TimelineSchema();

}  // namespace zelk::domain::models
