#pragma once

#include <string_view>

namespace zelk::prompts {

// A text file of this folder compiled into the program (the templates and
// the timeline schema), by its file name. A file's last line break is not
// part of its text. Empty when no file has the name.
[[nodiscard]] std::string_view PromptText(std::string_view name);

}  // namespace zelk::prompts
