#pragma once

#include <string>
#include <string_view>

namespace zelk {

// The first `count` characters (not bytes) of a UTF-8 text.
std::string Utf8Prefix(std::string_view text, size_t count);

}  // namespace zelk
