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
  double x = 0;
  double y = 0;
  friend bool operator==(const DrawPosition&, const DrawPosition&) = default;
};

// The part of an element that shows, as fractions of its drawn box measured
// from the box's top-left corner; the whole box by default.
struct ClipBox {
  double left = 0;
  double top = 0;
  double right = 1;
  double bottom = 1;
  friend bool operator==(const ClipBox&, const ClipBox&) = default;
};

// How a transition changes the drawing of an element at one instant. The
// default draws the element exactly as it is placed.
struct DrawEffect {
  double opacity = 1;  // 0 invisible … 1 as drawn
  // Moved by fractions of the frame's width and height (a slide).
  DrawPosition offset;
  // Only this part of the element shows (a wipe).
  ClipBox clip;
  // Scaled about the centre of its drawn box (a zoom).
  double scale = 1;
  // The element and the one drawn just before it are two entries of one
  // event in a crossfade: they are mixed as one layer, each weighted by its
  // opacity, instead of one covering the other.
  bool dissolvesFromPrevious = false;
  friend bool operator==(const DrawEffect&, const DrawEffect&) = default;
};

// A caption that follows a voice: of its characters that are not white space,
// counted in reading order, the first `shown` are drawn so far and those from
// `currentStart` up to `currentEnd` (the phrase being spoken) are drawn in
// `highlightColor` (RRGGBB) when it is set.
struct SpokenMarks {
  int64_t shown = 0;
  int64_t currentStart = 0;
  int64_t currentEnd = 0;
  std::string highlightColor;
  friend bool operator==(const SpokenMarks&, const SpokenMarks&) = default;
};

// One thing to draw: a picture (from an image event) or a text block.
struct DrawElement {
  models::Resource resource;
  models::DrawPosition drawPosition;
  // The picture's size as stored in its file (0 without a picture).
  int64_t width = 0;
  int64_t height = 0;
  int64_t zIndex = 0;
  models::Size size;
  // The picture to draw, relative to the resources folder; empty for none. It
  // is decoded when the frame is drawn, at the size it is drawn at.
  std::string picturePath;
  // For a video clip (picturePath is then the clip's file): how far into the
  // clip the frame shown lies, in seconds; `width` and `height` are then the
  // size the clip is shown at.
  std::optional<double> clipTime;
  // How far the event has run at this instant (0 at its start, towards 1 at
  // its end): sizes move through their values by it.
  double progress = 0;
  models::Anchor anchor;
  std::string textContent;
  std::optional<models::TextStyle> textStyle;
  // What its transitions do at this instant.
  DrawEffect effect;
  // For a caption computed from speech: how far the voice has come.
  std::optional<SpokenMarks> marks;
  // What had to be changed to draw it (a transition shortened to fit), in
  // words; never a reason to fail the frame.
  std::vector<std::string> warnings;
  friend bool operator==(const DrawElement&, const DrawElement&) = default;
};

// A rectangle of the frame as fractions of its width and height.
struct FrameBox {
  double left = 0;
  double top = 0;
  double right = 1;
  double bottom = 1;
  friend bool operator==(const FrameBox&, const FrameBox&) = default;
};

// The safe area of the platforms a video of this shape is published on: the
// zones their buttons and texts cover, and the box that stays clear. Drawn
// over a preview frame on request, never into a video.
struct SafeAreaOverlay {
  FrameBox safe;
  std::vector<FrameBox> covered;
  friend bool operator==(const SafeAreaOverlay&, const SafeAreaOverlay&) = default;
};

// One instant of the video: what to draw, in drawing order.
struct Frame {
  int64_t number = 0;
  double time = 0;
  std::vector<DrawElement> elements;
  // Drawn over everything else, for the preview only.
  std::optional<SafeAreaOverlay> overlay;
};

}  // namespace zelk::domain::models
