#pragma once

#include <string>
#include <string_view>

#include "backend/base/error.h"
#include "backend/domain/models/picture.h"

namespace zelk::domain::rendering {

// Decoders from file bytes to a picture in the canvas layout (premultiplied
// ARGB32 words). Pixels are used as stored: no orientation tag, no colour
// profile. The error texts are the codec's own.
[[nodiscard]] Result<models::Picture> DecodeJpeg(std::string_view bytes);
[[nodiscard]] Result<models::Picture> DecodePng(std::string_view bytes);

}  // namespace zelk::domain::rendering
