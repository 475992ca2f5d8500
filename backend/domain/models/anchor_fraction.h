#pragma once

#include <string_view>

namespace zelk::domain::models {

// The fractions of width and height that an anchor name stands for, the same
// for the frame ("the origin of x and y") and for an object ("the point placed
// at the position"). Any other name, the empty one included, is the top-left.
struct AnchorFraction {
  double x = 0;
  double y = 0;
};

inline AnchorFraction AnchorNameFraction(std::string_view name) {
  if (name == "top-left") return {0, 0};
  if (name == "top-center") return {0.5, 0};
  if (name == "top-right") return {1, 0};
  if (name == "center-left") return {0, 0.5};
  if (name == "center") return {0.5, 0.5};
  if (name == "center-right") return {1, 0.5};
  if (name == "bottom-left") return {0, 1};
  if (name == "bottom-center") return {0.5, 1};
  if (name == "bottom-right") return {1, 1};
  return {0, 0};
}

}  // namespace zelk::domain::models
