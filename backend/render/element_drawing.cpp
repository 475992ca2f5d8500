/*
 * Draws a frame's elements onto a Cairo canvas. ElementDrawing::Prepare decides whether an element
 * shows at all, places a picture with PlacePicture and loads it or a clip frame at the size it
 * appears, and works out the box that moving, cutting or fading needs. Draw then applies the
 * effect's offset, its scale about the box centre and its clip rectangle before drawContent paints
 * the picture or text. Text is laid out, turned into glyphs by BlockGlyphs and, for a caption that
 * follows a voice, split by SplitBySpoken; background, outline and glyphs are painted in that
 * order. TextBox and TextBoxMarginsOf give the area that drawn text covers.
 */
#include "backend/render/element_drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "backend/domain/models/anchor_fraction.h"
#include "backend/render/embedded_font.h"
#include "backend/render/frame_maker.h"
#include "backend/render/text_layout.h"

namespace zelk::render {

namespace models = domain::models;
namespace {

// Deleter that lets a unique_ptr destroy the Cairo surface on every return path of drawContent.
struct SurfaceCloser {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceCloser>;

// Glyphs of a laid-out block, positioned on the canvas, each with its place
// among the block's characters that are not white space (the count spoken
// marks are given in).
struct PlacedGlyphs {
  std::vector<cairo_glyph_t> glyphs;
  // Runs parallel to glyphs: -1 for white space, otherwise the glyph's count among the non-space
  // characters.
  std::vector<int64_t> marks;
};

PlacedGlyphs BlockGlyphs(const TextBlock& block, const FontFace& font) {
  PlacedGlyphs placed;
  int64_t mark = 0;
  for (const TextLine& line : block.lines) {
    // Glyph by glyph along the baseline, each advancing by its own width:
    // no kerning, no shaping.
    int64_t pen = 0;  // 26.6 pixels from the line's start
    // The pen is in 26.6 fixed point, so an advance of 640 moves the next glyph 10 pixels along.
    for (char32_t c : line.text) {
      const FontFace::Glyph glyph = font.GlyphFor(c);
      placed.glyphs.push_back(
          {glyph.index, line.x + static_cast<double>(pen) / 64.0, line.baseline});
      // For "a b" the marks are 0, -1, 1: spaces are not counted.
      placed.marks.push_back(IsWhiteSpace(c) ? -1 : mark++);
      pen += glyph.advance;
    }
  }
  return placed;
}

// The glyphs of a caption that follows a voice: those spoken so far, and of
// them the ones of the phrase being spoken.
struct SpokenGlyphs {
  std::vector<cairo_glyph_t> shown;
  std::vector<cairo_glyph_t> current;
};

SpokenGlyphs SplitBySpoken(const PlacedGlyphs& placed, const models::SpokenMarks& marks) {
  SpokenGlyphs split;
  for (size_t i = 0; i < placed.glyphs.size(); ++i) {
    const int64_t mark = placed.marks[i];
    // White space is left out, and so is anything at or past marks.shown, which has not been
    // spoken yet.
    if (mark < 0 || mark >= marks.shown) continue;
    // Without a highlight colour the current phrase is drawn like the rest; currentEnd is
    // exclusive.
    const bool current =
        !marks.highlightColor.empty() && mark >= marks.currentStart && mark < marks.currentEnd;
    (current ? split.current : split.shown).push_back(placed.glyphs[i]);
  }
  return split;
}

void SetColor(cairo_t* cr, const Rgb& color) {
  // Colour components from 0 to 255 are scaled to the 0 to 1 range Cairo takes.
  cairo_set_source_rgb(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
}

// Glyphs reach from about 0.88 of the line height above a baseline to 0.12
// below it; the background box leaves 0.2 of a line of room around them.
constexpr double kGlyphDrop = 0.12;
constexpr double kBackgroundPadding = 0.2;

Status DrawTextElement(cairo_t* cr, const models::DrawElement& element, double canvasWidth,
                       double canvasHeight) {
  const models::TextStyle& style = *element.textStyle;
  auto block = ZELK_TRY(LayoutTextElement(element, canvasWidth, canvasHeight));
  auto color = ZELK_TRY_WRAP(ParseTextColor(style.fontColor), "failed to set text color");
  auto face = ZELK_TRY_WRAP(FontFace::ForSize(block.fontSize), "failed to load font");
  const FontFace& font = *face;
  // A layout that is not finite draws nothing instead of failing the frame.
  if (!std::isfinite(block.left) || !std::isfinite(block.top) || !std::isfinite(block.height))
    return Ok();
  const double lineHeight = block.fontSize;

  if (style.backgroundColor && !block.lines.empty()) {
    auto background =
        ZELK_TRY_WRAP(ParseTextColor(*style.backgroundColor), "failed to set background color");
    // The background spans from the leftmost line start to the rightmost line end, lowered by the
    // glyph drop so it sits around the glyphs rather than the layout box.
    double left = block.lines.front().x, right = left;
    for (const TextLine& line : block.lines) {
      left = std::min(left, line.x);
      right = std::max(right, line.x + static_cast<double>(line.width));
    }
    const double padding = kBackgroundPadding * lineHeight;
    cairo_rectangle(cr, left - padding, block.top + kGlyphDrop * lineHeight - padding,
                    right - left + 2 * padding, block.height + 2 * padding);
    SetColor(cr, background);
    cairo_fill(cr);
  }

  const PlacedGlyphs placed = BlockGlyphs(block, font);
  // A caption that follows a voice shows what has been spoken, the current
  // phrase in its own colour.
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_glyph_t> highlighted;
  if (element.marks) {
    SpokenGlyphs spoken = SplitBySpoken(placed, *element.marks);
    glyphs = std::move(spoken.shown);
    highlighted = std::move(spoken.current);
  } else {
    glyphs = placed.glyphs;
  }
  // Nothing is drawn, background aside, when no glyph is shown, for example before the first word
  // of a voiced caption is spoken.
  if (glyphs.empty() && highlighted.empty()) return Ok();
  cairo_set_scaled_font(cr, font.scaledFont());
  // The outline is stroked under the glyphs, so the letters stay whole and the
  // border shows borderWidth pixels around them.
  const int64_t borderWidth = style.borderWidth.value_or(0);
  if (borderWidth > 0) {
    auto border = ZELK_TRY_WRAP(ParseTextColor(style.borderColor.value_or("000000")),
                                "failed to set border color");
    // One path holds both glyph sets so the outline is stroked once; the stroke is twice the
    // border width (clamped to 1000), so with a border of 3 it is 6 wide and reaches 3 pixels
    // beyond the glyph edges, and the glyphs painted afterwards cover its inner half.
    for (const auto* set : {&glyphs, &highlighted}) {
      if (!set->empty()) cairo_glyph_path(cr, set->data(), static_cast<int>(set->size()));
    }
    cairo_set_line_width(cr, 2.0 * static_cast<double>(std::min<int64_t>(borderWidth, 1000)));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetColor(cr, border);
    cairo_stroke(cr);
  }
  if (!glyphs.empty()) {
    SetColor(cr, color);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
  // Highlighted glyphs are filled after the ordinary ones in the highlight colour.
  if (!highlighted.empty()) {
    auto highlight = ZELK_TRY_WRAP(ParseTextColor(element.marks->highlightColor),
                                   "failed to set highlight color");
    SetColor(cr, highlight);
    cairo_show_glyphs(cr, highlighted.data(), static_cast<int>(highlighted.size()));
  }
  return Ok();
}

// A clip equal to a default ClipBox counts as no cut.
bool IsWhole(const models::ClipBox& clip) { return clip == models::ClipBox{}; }

// A clip that could not be decoded, named as the user knows it.
Error ClipFailure(const models::DrawElement& element, const Error& cause) {
  const std::string& name =
      element.resource.name.empty() ? element.resource.id : element.resource.name;
  char at[32];
  // Called only for elements that have a clip time.
  std::snprintf(at, sizeof at, "%.3f", *element.clipTime);
  return WrapCoded(
      codes::ClipDecodeFailed,
      "failed to draw video clip \"" + name + "\" (" + element.picturePath + ") at " + at + " s",
      cause, {{"name", name}, {"path", element.picturePath}, {"message", cause.Text()}});
}

bool MovesOrCuts(const models::DrawEffect& effect) {
  return effect.offset != models::DrawPosition{} || effect.scale != 1 || !IsWhole(effect.clip);
}

}  // namespace

// With font size 50 and border 2 the padding is 10 + 2 = 12, so the margins are 6 above, 18 below
// and 12 at the sides, the same area the background box fills.
TextBoxMargins TextBoxMarginsOf(const models::TextStyle& style, int fontSize) {
  const double lineHeight = fontSize;
  const double padding =
      kBackgroundPadding * lineHeight +
      static_cast<double>(std::clamp<int64_t>(style.borderWidth.value_or(0), 0, 1000));
  return {padding - kGlyphDrop * lineHeight, kGlyphDrop * lineHeight + padding, padding};
}

ElementBox TextBox(const TextBlock& block, const models::TextStyle& style) {
  // A block without lines gets an empty default box.
  if (block.lines.empty()) return {};
  double left = block.lines.front().x, right = left;
  for (const TextLine& line : block.lines) {
    left = std::min(left, line.x);
    right = std::max(right, line.x + static_cast<double>(line.width));
  }
  const TextBoxMargins margins = TextBoxMarginsOf(style, block.fontSize);
  return {left - margins.sides, block.top - margins.above, right - left + 2 * margins.sides,
          block.height + margins.above + margins.below};
}

std::optional<PicturePlacement> PlacePicture(const models::DrawElement& element, double frameWidth,
                                             double frameHeight) {
  // Without a picture path or a positive stored size nothing is placed.
  if (element.picturePath.empty() || element.width <= 0 || element.height <= 0) return std::nullopt;
  const double pictureWidth = static_cast<double>(element.width);
  const double pictureHeight = static_cast<double>(element.height);
  const models::AnchorFraction anchor = models::AnchorNameFraction(element.anchor.object);
  PicturePlacement placement;
  placement.anchorX = element.drawPosition.x * frameWidth;
  placement.anchorY = element.drawPosition.y * frameHeight;
  if (!std::isfinite(placement.anchorX) || !std::isfinite(placement.anchorY)) return std::nullopt;
  // The anchor offset is truncated toward zero: half of a 101-pixel width is 50.
  placement.offsetX = std::trunc(anchor.x * pictureWidth);
  placement.offsetY = std::trunc(anchor.y * pictureHeight);
  // A size of 0 (the start of a zoom) or one that is not a number draws
  // nothing rather than breaking the frame.
  if (const std::optional<double> widthFraction = DrawnWidthFraction(element)) {
    // With a drawn width fraction of 0.5 on a 1920-wide frame, a 960-wide picture gets scale 1;
    // the box is the anchor minus the scaled offset.
    const double scale = (*widthFraction * frameWidth) / pictureWidth;
    // The negated test also rejects NaN.
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    placement.scale = scale;
    placement.box = {placement.anchorX - scale * placement.offsetX,
                     placement.anchorY - scale * placement.offsetY, scale * pictureWidth,
                     scale * pictureHeight};
  } else {
    // Unscaled pictures sit at the truncated anchor at their stored size.
    placement.box = {std::trunc(placement.anchorX) - placement.offsetX,
                     std::trunc(placement.anchorY) - placement.offsetY, pictureWidth,
                     pictureHeight};
  }
  return placement;
}

Result<ElementDrawing> ElementDrawing::Prepare(const models::DrawElement& element,
                                               double frameWidth, double frameHeight,
                                               DeviceScale device, IResourceManager* pictures,
                                               ClipDecoders* clips) {
  ElementDrawing drawing;
  drawing.element_ = &element;
  drawing.frameWidth_ = frameWidth;
  drawing.frameHeight_ = frameHeight;
  const models::DrawEffect& effect = element.effect;
  const models::ClipBox& clip = effect.clip;
  // Zero or NaN opacity, an empty clip or a non-positive scale leave the drawing invisible, so
  // Draw paints nothing.
  if (!(effect.opacity > 0) || !(clip.right > clip.left) || !(clip.bottom > clip.top) ||
      !(effect.scale > 0)) {
    return drawing;
  }
  if (!element.picturePath.empty() && pictures) {
    drawing.placement_ = PlacePicture(element, frameWidth, frameHeight);
    if (!drawing.placement_) return drawing;
    // Decode no larger than the picture appears on this canvas (a zoom never
    // enlarges it).
    const double pictureWidth = static_cast<double>(element.width);
    const double pictureHeight = static_cast<double>(element.height);
    const double scale = drawing.placement_->scale.value_or(1);
    // A 1920-wide picture at scale 0.25 on a device scale of 2 is decoded 960 wide; the min keeps
    // a zoom from asking for more than the stored size.
    const int wantedWidth =
        static_cast<int>(std::min(std::ceil(pictureWidth * scale * device.x), pictureWidth));
    const int wantedHeight =
        static_cast<int>(std::min(std::ceil(pictureHeight * scale * device.y), pictureHeight));
    if (element.clipTime) {
      auto frame =
          pictures->LoadClipFrame(element.picturePath, *element.clipTime, std::max(wantedWidth, 1),
                                  std::max(wantedHeight, 1), clips);
      // Clip failures carry the clip's name, path and time so the user can tell which clip broke.
      if (!frame) return std::unexpected(ClipFailure(element, frame.error()));
      drawing.picture_ = *frame;
    } else {
      auto loaded = pictures->LoadResource(element.picturePath, wantedWidth, wantedHeight);
      if (!loaded) {
        return FailWrap("failed to draw picture element",
                        Wrap("failed to load picture " + element.picturePath, loaded.error()));
      }
      drawing.picture_ = *loaded;
    }
    drawing.box_ = drawing.placement_->box;
    drawing.visible_ = true;
  } else if (!element.textContent.empty() && element.textStyle) {
    // The box is needed only to move, cut or fade the text as a whole.
    if (MovesOrCuts(effect) || effect.opacity < 1) {
      auto block = ZELK_TRY_WRAP(LayoutTextElement(element, frameWidth, frameHeight),
                                 "failed to draw text element");
      drawing.box_ = TextBox(block, *element.textStyle);
    }
    drawing.visible_ = true;
  }
  return drawing;
}

// Text has no picture, so it is never opaque.
bool ElementDrawing::opaque() const { return picture_ && !picture_->hasAlpha; }

ElementBox ElementDrawing::ShownBox() const {
  const models::DrawEffect& effect = element_->effect;
  const double s = effect.scale;
  const double centreX = box_.x + box_.width / 2, centreY = box_.y + box_.height / 2;
  return {centreX - s * box_.width / 2 + effect.offset.x * frameWidth_,
          centreY - s * box_.height / 2 + effect.offset.y * frameHeight_, s * box_.width,
          s * box_.height};
}

Status ElementDrawing::Draw(cairo_t* cr, double opacity) const {
  if (!visible_ || !(opacity > 0)) return Ok();
  const models::DrawEffect& effect = element_->effect;
  // The save and the restore at the end undo the translations, the scale and the clip, so later
  // elements are unaffected.
  cairo_save(cr);
  // The offset is applied first and the scale about the box centre after it; the clip rectangle is
  // then given in the box's own unscaled coordinates, so clip fractions apply to the box before
  // scaling.
  if (effect.offset != models::DrawPosition{}) {
    cairo_translate(cr, effect.offset.x * frameWidth_, effect.offset.y * frameHeight_);
  }
  if (effect.scale != 1) {
    const double centreX = box_.x + box_.width / 2, centreY = box_.y + box_.height / 2;
    cairo_translate(cr, centreX, centreY);
    cairo_scale(cr, effect.scale, effect.scale);
    cairo_translate(cr, -centreX, -centreY);
  }
  if (!IsWhole(effect.clip)) {
    const models::ClipBox& clip = effect.clip;
    cairo_rectangle(cr, box_.x + clip.left * box_.width, box_.y + clip.top * box_.height,
                    (clip.right - clip.left) * box_.width, (clip.bottom - clip.top) * box_.height);
    cairo_clip(cr);
  }
  // The state is restored before any failure is returned.
  Status drawn = drawContent(cr, opacity);
  cairo_restore(cr);
  return drawn;
}

Status ElementDrawing::drawContent(cairo_t* cr, double opacity) const {
  const models::DrawElement& element = *element_;
  if (!placement_) {
    if (opacity >= 1) {
      ZELK_TRY_WRAP(DrawTextElement(cr, element, frameWidth_, frameHeight_),
                    "failed to draw text element");
      return Ok();
    }
    // Faded as a whole, so that overlapping glyphs, outline and background
    // do not show through one another; the layer spans only the text.
    const double room =
        element.textStyle->fontSize > 0 ? static_cast<double>(element.textStyle->fontSize) : 12;
    cairo_rectangle(cr, box_.x - room, box_.y - room, box_.width + 2 * room,
                    box_.height + 2 * room);
    cairo_clip(cr);
    cairo_push_group(cr);
    Status drawn = DrawTextElement(cr, element, frameWidth_, frameHeight_);
    // The group is popped before the error is checked so Cairo's group stack stays balanced.
    cairo_pop_group_to_source(cr);
    if (!drawn) return FailWrap("failed to draw text element", drawn.error());
    cairo_paint_with_alpha(cr, opacity);
    return Ok();
  }

  const models::Picture& picture = *picture_;
  const PicturePlacement& place = *placement_;
  // Cairo only reads a source surface; the picture itself stays untouched.
  SurfacePtr source(cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(picture.pixels.data()),
      picture.hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, picture.width, picture.height,
      picture.stride));
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) {
    return FailWrap("failed to draw picture element",
                    Error(std::string("failed to load picture ") + element.picturePath + ": " +
                          cairo_status_to_string(cairo_surface_status(source.get()))));
  }
  // The decoded picture may be reduced; its pixels are stretched back over
  // the picture's stored size.
  const double reducedX = static_cast<double>(element.width) / picture.width;
  const double reducedY = static_cast<double>(element.height) / picture.height;
  // Scaled pictures go to the anchor, scale there and step back by the unscaled offset, so the
  // anchor point stays fixed under zoom.
  if (place.scale) {
    cairo_translate(cr, place.anchorX, place.anchorY);
    cairo_scale(cr, *place.scale, *place.scale);
    cairo_translate(cr, -place.offsetX, -place.offsetY);
    cairo_scale(cr, reducedX, reducedY);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // Padding keeps the picture's border pixels from fading into transparency;
    // the rectangle bounds the drawing to the picture itself.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  } else {
    cairo_translate(cr, place.box.x, place.box.y);
    cairo_scale(cr, reducedX, reducedY);
    cairo_set_source_surface(cr, source.get(), 0, 0);
  }
  // After the transforms this rectangle in decoded pixels covers exactly the picture's box on the
  // canvas.
  cairo_rectangle(cr, 0, 0, picture.width, picture.height);
  if (opacity >= 1) {
    cairo_fill(cr);
  } else {
    // A faded picture is clipped to its rectangle and painted with the opacity as alpha.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, opacity);
  }
  return Ok();
}

}  // namespace zelk::render
