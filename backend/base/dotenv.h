#pragma once

#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk {

// Reads NAME=VALUE lines from a file into the process environment without
// replacing variables that are already set, taking only the names in
// `allowed`: a .env file lying in whatever folder zelk is started from must
// not reach the outside programs (LD_PRELOAD, FFREPORT) or redirect secrets.
// Blank lines and "#" comments are skipped; a leading "export " is allowed; a
// value may be wrapped in single or double quotes. Answers the names that
// were ignored; fails when the file cannot be read.
[[nodiscard]] Result<std::vector<std::string>> LoadDotEnv(const std::string& path,
                                                          const std::vector<std::string>& allowed);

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
