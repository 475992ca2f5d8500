#pragma once

#include <cstdint>
#include <string>

#include "backend/base/error.h"

namespace zelk::render {

// How the pixel data of a PNG is compressed. Frames are written once and read
// once by the encoder, so speed matters far more than size.
struct PngOptions {
  enum class Compressor { Libdeflate, Zlib };
  enum class Filter { None, Sub, Up, Paeth };
  Compressor compressor = Compressor::Libdeflate;
  int level = 1;
  int zlibStrategy = 0;  // Z_DEFAULT_STRATEGY, Z_RLE, Z_HUFFMAN_ONLY... (zlib only)
  Filter filter = Filter::Sub;
};

// The options frames are written with.
PngOptions FastPngOptions();

// Encodes canvas pixels (native-endian 32-bit 0xAARRGGBB words, premultiplied,
// rows of `stride` bytes) as a PNG: 8-bit RGB when `opaque`, else 8-bit RGBA
// with the alpha undone. A zero or negative dimension is an error, since PNG
// does not allow it.
[[nodiscard]] Result<std::string> EncodePng(const uint8_t* pixels, int width, int height,
                                            int stride, bool opaque,
                                            const PngOptions& options = FastPngOptions());

}  // namespace zelk::render
