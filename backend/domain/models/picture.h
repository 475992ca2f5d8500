#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zelk::domain::models {

// A decoded picture: 8-bit pixels in Cairo's ARGB32 layout (premultiplied
// alpha, native-endian 32-bit words, rows of `stride` bytes), so the drawing
// code can wrap it in a surface without copying.
struct Picture {
  int width = 0;
  int height = 0;
  int stride = 0;
  bool hasAlpha = false;  // false when every pixel is opaque
  std::vector<uint8_t> pixels;
};

using PicturePtr = std::shared_ptr<const Picture>;

// A picture's size in pixels as stored in its file.
struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

}  // namespace zelk::domain::models
