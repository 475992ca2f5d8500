#pragma once

#include <string_view>

namespace zelk {

// The deepest nesting of arrays and objects in a JSON text, counting brackets
// outside strings; the text need not be valid JSON. The JSON library parses
// without recursion but copies, compares and prints values recursively, so
// text from outside is checked with this before its values are used.
[[nodiscard]] int JsonNestingDepth(std::string_view text);

// The nesting allowed in JSON from outside: far deeper than any document of
// ours, far shallower than what exhausts a worker thread's stack.
inline constexpr int kMaxJsonNesting = 256;

}  // namespace zelk
