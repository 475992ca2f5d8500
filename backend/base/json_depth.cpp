/*
 * Scans JSON text once, tracking string and escape state so brackets inside strings are ignored,
 * and returns the greatest bracket depth; closing brackets at depth zero are ignored.
 */
#include "backend/base/json_depth.h"

#include <algorithm>

namespace zelk {

int JsonNestingDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return deepest;
}

}  // namespace zelk
