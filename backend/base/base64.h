#pragma once

#include <string>
#include <string_view>

#include "backend/base/error.h"

namespace zelk {

// Standard base64 (RFC 4648 alphabet, "=" padding).
std::string Base64Encode(std::string_view bytes);
[[nodiscard]] Result<std::string> Base64Decode(std::string_view text);

}  // namespace zelk
