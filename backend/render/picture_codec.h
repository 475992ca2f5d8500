#pragma once

#include <string>
#include <string_view>

#include "backend/base/error.h"
#include "backend/domain/models/picture.h"

namespace zelk::render {

namespace models = domain::models;

// Decoders from file bytes to a picture in the canvas layout (premultiplied
// ARGB32 words). Pixels are used as stored: no orientation tag, no colour
// profile. The error texts are the codec's own.
//
// A JPEG can be decoded reduced by 2, 4 or 8 (`scaleDenominator`), which
// libjpeg-turbo does in the frequency domain: faster, smaller and properly
// filtered. Each side becomes ceil(side / denominator).
[[nodiscard]] Result<models::Picture> DecodeJpeg(std::string_view bytes, int scaleDenominator = 1);
[[nodiscard]] Result<models::Picture> DecodePng(std::string_view bytes);
// Encodes an opaque picture as a JPEG of that quality (1 to 100).
[[nodiscard]] Result<std::string> EncodeJpeg(const models::Picture& picture, int quality);

// What a file holds, told by its first bytes rather than its name.
enum class PictureKind { Unknown, Png, Jpeg };
[[nodiscard]] PictureKind SniffPicture(std::string_view head);

// Halves a picture in both directions (each side rounded up), every pixel the
// average of the 2×2 block it covers, so that strong reductions stay smooth
// instead of aliased.
[[nodiscard]] models::Picture HalvePicture(const models::Picture& picture);

}  // namespace zelk::render
