#pragma once

// Pictures written at run time for the rendering tests.

#include <cstdint>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/picture.h"

namespace zelk::rendering_test {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A PNG (RGBA, 8 bits) of one colour.
std::string SolidPng(int width, int height, Rgba color);
// A PNG (RGBA, 8 bits) of random colours, the same for the same seed: what
// an encoder cannot compress.
std::string NoisePng(int width, int height, uint32_t seed);
// A JPEG of one colour (quality 95, 4:4:4).
std::string SolidJpeg(int width, int height, Rgba color);

// Decodes a PNG into unpremultiplied RGBA samples for probing pixels.
struct DecodedPng {
  int width = 0;
  int height = 0;
  std::string rgba;
  [[nodiscard]] Rgba At(int x, int y) const;
};
Result<DecodedPng> ReadPng(const std::string& bytes);

// A picture of one opaque colour, ready to draw.
domain::models::PicturePtr SolidPicture(int width, int height, Rgba color);

}  // namespace zelk::rendering_test
