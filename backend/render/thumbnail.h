#pragma once

#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/picture.h"

namespace zelk::render {

namespace models = domain::models;

// The picture drawn with its longer side at most `maxSide` pixels (never
// enlarged), smoothly filtered, as a PNG; transparency is kept.
[[nodiscard]] Result<std::string> PictureThumbnailPng(const models::Picture& picture, int maxSide);

}  // namespace zelk::render
