#pragma once

#include <optional>

#include "backend/base/error.h"
#include "backend/domain/models/frame.h"
#include "backend/domain/models/picture.h"
#include "backend/render/frame_maker.h"
#include "backend/render/resource_manager.h"

typedef struct _cairo cairo_t;

namespace zelk::render {

namespace models = domain::models;

// The scale from project pixels to canvas pixels.
struct DeviceScale {
  double x = 1;
  double y = 1;
};

// A rectangle of the project's canvas, in pixels.
struct ElementBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Where a picture lands: the anchor point, the part of the picture placed on
// it, and the scale of its size rule (none: drawn at its own pixel size).
struct PicturePlacement {
  double anchorX = 0;
  double anchorY = 0;
  double offsetX = 0;
  double offsetY = 0;
  std::optional<double> scale;
  ElementBox box;
};

// One element of a frame made ready to draw on a context already scaled from
// project to canvas pixels: its picture decoded at the size it is drawn at,
// its box known, and drawn with its effect (opacity, offset, clip, scale).
class ElementDrawing {
 public:
  // Fails as a frame fails: "failed to draw picture element: …" when the
  // picture cannot be decoded, "failed to draw text element: …" when the text
  // cannot be laid out.
  // A video clip's frame comes from `clips` (the preview's decoders when
  // null); a clip that cannot be decoded fails with clip.decode_failed,
  // naming it.
  [[nodiscard]] static Result<ElementDrawing> Prepare(const models::DrawElement& element,
                                                      double frameWidth, double frameHeight,
                                                      DeviceScale device,
                                                      IResourceManager* pictures,
                                                      ClipDecoders* clips = nullptr);

  // False when it would leave no mark: no picture nor text, fully
  // transparent, or clipped away.
  [[nodiscard]] bool visible() const { return visible_; }
  // An opaque picture, drawn over all of its box.
  [[nodiscard]] bool opaque() const;
  [[nodiscard]] const ElementBox& box() const { return box_; }
  [[nodiscard]] const models::DrawElement& element() const { return *element_; }

  // Draws it with its effect, at `opacity` in place of the effect's own, with
  // the context's current operator.
  [[nodiscard]] Status Draw(cairo_t* cr, double opacity) const;
  [[nodiscard]] Status Draw(cairo_t* cr) const { return Draw(cr, element_->effect.opacity); }

  // The canvas rectangle it covers once its effect has moved and scaled it.
  [[nodiscard]] ElementBox ShownBox() const;

 private:
  ElementDrawing() = default;
  [[nodiscard]] Status drawContent(cairo_t* cr, double opacity) const;

  const models::DrawElement* element_ = nullptr;
  double frameWidth_ = 0;
  double frameHeight_ = 0;
  std::optional<PicturePlacement> placement_;
  models::PicturePtr picture_;
  ElementBox box_;
  bool visible_ = false;
};

// How far the box a drawn text block covers reaches past its block of lines:
// above its top (negative when the box starts lower, the glyphs not filling
// the first line's height), below its bottom and beside its widest line. The
// room is that of a background's padding and of the outline.
struct TextBoxMargins {
  double above = 0;
  double below = 0;
  double sides = 0;
};
[[nodiscard]] TextBoxMargins TextBoxMarginsOf(const models::TextStyle& style, int fontSize);

// The box a laid-out text block covers once drawn: its lines with the room
// of a background and its outline around them.
[[nodiscard]] ElementBox TextBox(const TextBlock& block, const models::TextStyle& style);

// Where a picture element lands on a frame of that size; none when it draws
// nothing (no picture, a position or size that is not a number, a size of 0).
[[nodiscard]] std::optional<PicturePlacement> PlacePicture(const models::DrawElement& element,
                                                           double frameWidth, double frameHeight);

}  // namespace zelk::render
