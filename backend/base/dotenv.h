#pragma once

#include <string>

#include "backend/base/error.h"

namespace zelk {

// Reads NAME=VALUE lines from a file into the process environment without
// replacing variables that are already set. Blank lines and "#" comments are
// skipped; a leading "export " is allowed; a value may be wrapped in single or
// double quotes. Fails when the file cannot be read.
[[nodiscard]] Status LoadDotEnv(const std::string& path);

// Parses the text of a .env file, calling apply(name, value) for each entry.
// Lines that are not assignments are ignored.
template <class Apply>
void ParseDotEnv(std::string_view text, Apply&& apply);

void ParseDotEnvInto(std::string_view text, void (*apply)(void*, const std::string&, const std::string&),
                     void* context);

template <class Apply>
void ParseDotEnv(std::string_view text, Apply&& apply) {
  ParseDotEnvInto(
      text,
      [](void* context, const std::string& name, const std::string& value) {
        (*static_cast<Apply*>(context))(name, value);
      },
      &apply);
}

}  // namespace zelk
