#pragma once

#include <cmath>
#include <cstddef>

namespace zelk::domain::models {

// Where an event's progress p (0 at its start, towards 1 at its end) falls in
// a list of n values that it passes through in turn, each of the n − 1
// segments taking an equal share of the event: between value `index` and the
// next, `fraction` of the way. At or past the last value, `index` is n − 1
// and `fraction` 0. Positions and sizes move by the same arithmetic.
struct SegmentPoint {
  size_t index = 0;
  double fraction = 0;
};

inline SegmentPoint SegmentAt(size_t count, double progress) {
  if (count < 2) return {0, 0};
  const double scaled = progress * static_cast<double>(count - 1);
  const double whole = std::trunc(scaled);
  if (!(whole < static_cast<double>(count - 1))) return {count - 1, 0};
  if (whole < 0) return {0, 0};
  return {static_cast<size_t>(whole), scaled - whole};
}

}  // namespace zelk::domain::models
