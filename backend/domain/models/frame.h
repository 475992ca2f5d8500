#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/domain/models/picture.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::domain::models {

// A point of the frame as fractions of its width and height from the top-left.
struct DrawPosition {
  double X = 0;
  double Y = 0;
  friend bool operator==(const DrawPosition&, const DrawPosition&) = default;
};

// One thing to draw: a picture (from an image event) or a text block.
struct DrawElement {
  models::Resource Resource;
  models::DrawPosition DrawPosition;
  int64_t Width = 0;
  int64_t Height = 0;
  int64_t ZIndex = 0;
  models::Size Size;
  PicturePtr Image;  // never serialised
  models::Anchor Anchor;
  std::string TextContent;
  std::optional<models::TextStyle> TextStyle;
};

// One instant of the video: what to draw, in drawing order.
struct Frame {
  int64_t Number = 0;
  double Time = 0;
  std::vector<DrawElement> Elements;
};

}  // namespace zelk::domain::models
