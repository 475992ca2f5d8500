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
  // The picture's size as stored in its file (0 without a picture).
  int64_t Width = 0;
  int64_t Height = 0;
  int64_t ZIndex = 0;
  models::Size Size;
  // The picture to draw, relative to the resources folder; empty for none. It
  // is decoded when the frame is drawn, at the size it is drawn at.
  std::string PicturePath;
  // How far the event has run at this instant (0 at its start, towards 1 at
  // its end): sizes move through their values by it.
  double Progress = 0;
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
