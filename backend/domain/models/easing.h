#pragma once

#include <string_view>

namespace zelk::domain::models {

// The share of a move done once `fraction` (0 … 1) of its time has passed,
// by the name of its easing: "ease-in" (x³), "ease-out" (1 − (1 − x)³),
// "ease-in-out" (4x³ up to the middle, then mirrored); "linear", the empty
// name and any other name keep a steady speed.
inline double Ease(std::string_view easing, double fraction) {
  const double x = fraction;
  if (easing == "ease-in") return x * x * x;
  if (easing == "ease-out") {
    const double rest = 1 - x;
    return 1 - rest * rest * rest;
  }
  if (easing == "ease-in-out") {
    if (x < 0.5) return 4 * x * x * x;
    const double rest = 2 - 2 * x;
    return 1 - rest * rest * rest / 2;
  }
  return x;
}

}  // namespace zelk::domain::models
