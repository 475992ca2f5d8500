#pragma once

#include <string>

#include "backend/base/embedded_file.h"

namespace zelk::shell {

// The built UI file with this name ("index.html", "assets/index.js"), or null.
const EmbeddedFile* FindEmbeddedUiFile(const std::string& name);

}  // namespace zelk::shell
