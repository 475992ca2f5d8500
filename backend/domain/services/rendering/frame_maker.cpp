/*
 * Draws computed frames with Cairo on an opaque RGB24 canvas and encodes them as PNG. DrawFrame
 * paints the canvas black and scales it from project pixels to canvas pixels. It then decodes the
 * frame's pictures in parallel through the resource manager and draws each element in zIndex
 * order: pictures anchored and optionally scaled by a keyframed width fraction, and text laid out
 * by LayoutTextElement, then drawn as background box, stroked border and glyphs. encodeFrame joins
 * DrawFrame to EncodePng; GenerateFrame writes the PNG at project size to a file,
 * GenerateFrameToBytes returns it at preview size.
 */
#include "backend/domain/services/rendering/frame_maker.h"

#include "backend/domain/models/anchor_fraction.h"
#include "backend/domain/models/segments.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstring>
#include <utility>

#include "backend/domain/services/rendering/embedded_font.h"
#include "backend/domain/services/rendering/png_writer.h"
#include "backend/domain/services/rendering/text_layout.h"

namespace zelk::domain::rendering {
namespace {

// This only decides whether a preview is reduced; CreatePreviewProjectSettings computes its ratio
// from a literal 800, so the two must change together.
constexpr int64_t kPreviewMaxSide = 800;

using Fraction = models::AnchorFraction;

// The point of an object placed at its position.
Fraction ObjectAnchorFraction(const std::string& name) { return models::AnchorNameFraction(name); }

// Deleters that let unique_ptr free Cairo objects on every return path, the early error returns
// included.
struct SurfaceCloser {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextCloser {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using ContextPtr = std::unique_ptr<cairo_t, ContextCloser>;

// The scale from project pixels to canvas pixels, taken from the context's
// transform.
struct DeviceScale {
  // Canvas pixels per project pixel; for a 1920-wide project on an 800-wide preview, x is about
  // 0.4167.
  double x = 1;
  double y = 1;
};

// Puts the picture's anchor point on DrawPosition, a fraction of the canvas. Centre anchor,
// 400x200 picture at (0.5, 0.5) of 1920x1080, no width fraction: the anchor is at (960, 540), the
// offset is (200, 100), so the picture is drawn from (760, 440).
Status DrawPicture(cairo_t* cr, const models::DrawElement& element, double canvasWidth, double canvasHeight,
                   DeviceScale device, IResourceManager& pictures) {
  const double pictureWidth = static_cast<double>(element.Width);
  const double pictureHeight = static_cast<double>(element.Height);
  // A picture with no stored size draws nothing and is not an error.
  if (element.Width <= 0 || element.Height <= 0) return Ok();

  const Fraction anchor = ObjectAnchorFraction(element.Anchor.Object);
  const double anchorX = element.DrawPosition.X * canvasWidth;
  const double anchorY = element.DrawPosition.Y * canvasHeight;
  // An infinite or not-a-number position skips the picture instead of failing the whole frame.
  if (!std::isfinite(anchorX) || !std::isfinite(anchorY)) return Ok();
  // Truncated to whole picture pixels: a centre anchor on a 301-pixel-wide picture gives 150.
  const double offsetX = std::trunc(anchor.x * pictureWidth);
  const double offsetY = std::trunc(anchor.y * pictureHeight);

  // A size of 0 (the start of a zoom) or one that is not a number draws
  // nothing rather than breaking the frame.
  double scale = 1;
  const std::optional<double> widthFraction = DrawnWidthFraction(element);
  if (widthFraction) {
    // The scale makes the picture take its width fraction of the canvas: 0.5 of 1920 for a
    // 1000-pixel picture gives 0.96, and the height follows by the same factor.
    scale = (*widthFraction * canvasWidth) / pictureWidth;
    if (!(scale > 0) || !std::isfinite(scale)) return Ok();
  }
  // Decode no larger than the picture appears on this canvas.
  const double shownWidth = pictureWidth * scale * device.x;
  const double shownHeight = pictureHeight * scale * device.y;
  auto loaded = pictures.LoadResource(element.PicturePath,
                                      static_cast<int>(std::min(std::ceil(shownWidth), pictureWidth)),
                                      static_cast<int>(std::min(std::ceil(shownHeight), pictureHeight)));
  // The same size was requested by prefetchPictures, so this call can be answered from the cache.
  if (!loaded) return FailWrap("failed to load picture " + element.PicturePath, loaded.error());
  const models::Picture& picture = **loaded;
  // Cairo only reads a source surface; the picture itself stays untouched.
  SurfacePtr source(cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(picture.pixels.data()), picture.hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
      picture.width, picture.height, picture.stride));
  // Cairo reports a bad size or stride through the surface status, not through a null pointer.
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) {
    return Fail(std::string("failed to load picture ") + element.PicturePath + ": " +
                cairo_status_to_string(cairo_surface_status(source.get())));
  }
  // The decoded picture may be reduced; its pixels are stretched back over
  // the picture's stored size.
  const double reducedX = pictureWidth / picture.width;
  const double reducedY = pictureHeight / picture.height;

  // Cairo applies these transforms to points last first: picture pixels are stretched back to the
  // stored size, moved so the anchor is at the origin, scaled, then placed at the anchor on the
  // canvas.
  if (widthFraction) {
    cairo_translate(cr, anchorX, anchorY);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -offsetX, -offsetY);
    cairo_scale(cr, reducedX, reducedY);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Bilinear filtering keeps a scaled picture smooth.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // Padding keeps the picture's border pixels from fading into transparency;
    // the rectangle bounds the drawing to the picture itself.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, picture.width, picture.height);
    cairo_fill(cr);
  } else {
    // Without a width fraction the picture is snapped to whole project pixels at its stored size.
    const double x = std::trunc(anchorX) - offsetX;
    const double y = std::trunc(anchorY) - offsetY;
    cairo_translate(cr, x, y);
    cairo_scale(cr, reducedX, reducedY);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_rectangle(cr, 0, 0, picture.width, picture.height);
    cairo_fill(cr);
  }
  return Ok();
}

// Glyphs of a laid-out block, positioned on the canvas.
std::vector<cairo_glyph_t> BlockGlyphs(const TextBlock& block, const FontFace& font) {
  std::vector<cairo_glyph_t> glyphs;
  for (const TextLine& line : block.lines) {
    // Glyph by glyph along the baseline, each advancing by its own width:
    // no kerning, no shaping.
    int64_t pen = 0;  // 26.6 pixels from the line's start
    for (char32_t c : line.text) {
      const FontFace::Glyph glyph = font.GlyphFor(c);
      // The pen counts in 26.6 fixed point, so dividing by 64 gives pixels: an advance of 640
      // moves the next glyph 10 pixels.
      glyphs.push_back({glyph.index, line.x + static_cast<double>(pen) / 64.0, line.baseline});
      pen += glyph.advance;
    }
  }
  return glyphs;
}

void SetColor(cairo_t* cr, const Rgb& color) {
  // Cairo takes channels from 0 to 1, so 255 becomes 1.0 and 128 about 0.5.
  cairo_set_source_rgb(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
}

// Lays the element out again with LayoutTextElement, so drawn text has exactly the lines and
// positions that other callers measure. It draws in order: background box, border stroke, then the
// filled glyphs on top.
Status DrawTextElement(cairo_t* cr, const models::DrawElement& element, double canvasWidth, double canvasHeight) {
  const models::TextStyle& style = *element.TextStyle;
  auto block = LayoutTextElement(element, canvasWidth, canvasHeight);
  // The layout error is passed on unwrapped.
  if (!block) return std::unexpected(block.error());
  auto color = ParseTextColor(style.FontColor);
  if (!color) return FailWrap("failed to set text color", color.error());
  auto face = FontFace::ForSize(block->fontSize);
  if (!face) return FailWrap("failed to load font", face.error());
  const FontFace& font = **face;
  // This check runs after the colour and font are checked, so a bad colour still fails even for
  // text that would be skipped here.
  if (!std::isfinite(block->left) || !std::isfinite(block->top) || !std::isfinite(block->height)) return Ok();
  const double lineHeight = block->fontSize;

  // The background box hugs the lines with a little room around the glyphs,
  // which reach from about 0.88 of the line height above a baseline to 0.12
  // below it.
  if (style.BackgroundColor && !block->lines.empty()) {
    auto background = ParseTextColor(*style.BackgroundColor);
    if (!background) return FailWrap("failed to set background color", background.error());
    // The box spans from the leftmost line start to the rightmost line end, so it fits the widest
    // line whatever the alignment.
    double left = block->lines.front().x, right = left;
    for (const TextLine& line : block->lines) {
      left = std::min(left, line.x);
      right = std::max(right, line.x + static_cast<double>(line.width));
    }
    // With a 40-pixel line the padding is 8, and the box top is block.top + 4.8 − 8, where the
    // first line's glyphs begin less the padding.
    const double padding = 0.2 * lineHeight;
    cairo_rectangle(cr, left - padding, block->top + 0.12 * lineHeight - padding, right - left + 2 * padding,
                    block->height + 2 * padding);
    SetColor(cr, *background);
    cairo_fill(cr);
  }

  const std::vector<cairo_glyph_t> glyphs = BlockGlyphs(*block, font);
  if (glyphs.empty()) return Ok();
  cairo_set_scaled_font(cr, font.scaledFont());
  // The outline is stroked under the glyphs, so the letters stay whole and the
  // border shows borderWidth pixels around them.
  const int64_t borderWidth = style.BorderWidth.value_or(0);
  // Half of a stroke lies inside the outline and is covered by the fill, so the line width is
  // twice the border: a border of 3 strokes 6 and shows 3 pixels. The cap of 1000 bounds the
  // stroke at 2000.
  if (borderWidth > 0) {
    // A border width with no colour gives a black border.
    auto border = ParseTextColor(style.BorderColor.value_or("000000"));
    if (!border) return FailWrap("failed to set border color", border.error());
    cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_set_line_width(cr, 2.0 * static_cast<double>(std::min<int64_t>(borderWidth, 1000)));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetColor(cr, *border);
    cairo_stroke(cr);
  }
  SetColor(cr, *color);
  cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  return Ok();
}

// The order elements are drawn in: by stacking order, ties in list order, so
// a higher zIndex is drawn over a lower one.
std::vector<size_t> DrawingOrder(const std::vector<models::DrawElement>& elements) {
  // Sorts indices rather than elements, so frame.Elements stays untouched; zIndex [2, 1, 2] gives
  // the order [1, 0, 2].
  std::vector<size_t> order(elements.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return elements[a].ZIndex < elements[b].ZIndex; });
  return order;
}

// How an element is named in an error: its picture or the start of its text.
std::string ElementName(const models::DrawElement& element) {
  if (!element.PicturePath.empty()) return "picture " + element.PicturePath;
  // The first 40 bytes of the text.
  std::string text = element.TextContent.substr(0, 40);
  return "text \"" + text + "\"";
}

Status SaveBytesToFile(const std::string& path, const std::string& bytes) {
  // Creates or truncates the file with mode 0644.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("failed to create file: open " + path + ": " + std::strerror(errno));
  size_t written = 0;
  // write may store only part of the buffer, so the loop continues from where it stopped and
  // retries calls that a signal interrupted.
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is copied before close, which may overwrite it.
      const int error = errno;
      ::close(fd);
      return Fail("failed to write file: write " + path + ": " + std::strerror(error));
    }
    written += static_cast<size_t>(n);
  }
  // A failing close is reported, because some write errors only show up there.
  if (::close(fd) != 0) return Fail("failed to write file: close " + path + ": " + std::strerror(errno));
  return Ok();
}

// Reads any run of hexadecimal digits of either case: "ff" gives 255, "0A" gives 10. A sign, space
// or other character fails.
Result<int> ParseHexByte(std::string_view digits) {
  int value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return Fail("parsing \"" + std::string(digits) + "\": invalid syntax");
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

// Sizes the font in pixels, from 1 up to 65536, and uses 12 when the size is zero or negative.
// Lines are broken to fit a box that is MaxWidth of the canvas width, and the box is placed by its
// anchor.
Result<TextBlock> LayoutTextElement(const models::DrawElement& element, double canvasWidth, double canvasHeight) {
  const models::TextStyle& style = *element.TextStyle;
  // The nominal height of the face is its size: one point is one pixel.
  const int pixelSize = style.FontSize > 0 ? static_cast<int>(std::min<int64_t>(style.FontSize, 1 << 16)) : 12;
  auto face = FontFace::ForSize(pixelSize);
  if (!face) return FailWrap("failed to load font", face.error());
  const FontFace& font = **face;
  const auto advance = [&font](char32_t c) { return font.GlyphFor(c).advance; };

  TextBlock block;
  block.fontSize = pixelSize;
  const double lineHeight = pixelSize;
  const double boxWidth = canvasWidth * style.MaxWidth;
  std::vector<std::u32string> lines = BreakLines(DecodeUtf8(element.TextContent), boxWidth, advance);
  const double count = static_cast<double>(lines.size());
  const double spacing = style.LineSpacing;
  // Every line takes lineHeight × spacing except the last, which takes only lineHeight: 3 lines of
  // 40 at spacing 1.5 give 180 − 20 = 160.
  block.height = count * lineHeight * spacing - (spacing - 1) * lineHeight;
  // The anchor is a fraction of the box: on 1920 with MaxWidth 0.8 the box is 1536 wide, and
  // position 0.5 with anchor 0.5 gives a left edge of 960 − 768 = 192.
  block.left = element.DrawPosition.X * canvasWidth - style.Anchor.X * boxWidth;
  block.top = element.DrawPosition.Y * canvasHeight - style.Anchor.Y * block.height;
  for (size_t i = 0; i < lines.size(); ++i) {
    TextLine line;
    line.width = TextWidth(lines[i], advance);
    const double width = static_cast<double>(line.width);
    // Any Align value other than "left" or "right" centres the line: a 1000-pixel line in that box
    // starts at 192 + 768 − 500 = 460.
    if (style.Align == "left") {
      line.x = block.left;
    } else if (style.Align == "right") {
      line.x = block.left + boxWidth - width;
    } else {
      line.x = block.left + boxWidth / 2 - width / 2;
    }
    // The first baseline is one line height below the top, then one step of lineHeight × spacing
    // each: top + 40, + 100, + 160 for the example above.
    line.baseline = block.top + lineHeight + static_cast<double>(i) * lineHeight * spacing;
    line.text = std::move(lines[i]);
    block.lines.push_back(std::move(line));
  }
  return block;
}

Result<Rgb> ParseTextColor(const std::string& color) {
  // Exactly six characters, with no leading '#': "ff8000" gives {255, 128, 0}, while "#ff800"
  // fails on the '#'.
  if (color.size() != 6) return Fail("invalid color format: " + color + " (expected 6 characters)");
  auto red = ParseHexByte(std::string_view(color).substr(0, 2));
  if (!red) return FailWrap("failed to parse red component", red.error());
  auto green = ParseHexByte(std::string_view(color).substr(2, 2));
  if (!green) return FailWrap("failed to parse green component", green.error());
  auto blue = ParseHexByte(std::string_view(color).substr(4, 2));
  if (!blue) return FailWrap("failed to parse blue component", blue.error());
  return Rgb{*red, *green, *blue};
}

// The longer side becomes 800 and the other follows by the same ratio, truncated: 1920x1080 gives
// 800x450, 1080x1920 gives 450x800, and 1001x333 gives 800x266. A video with both sides at most
// 800 is returned unchanged.
models::VideoConfig FrameMaker::CreatePreviewProjectSettings(const models::VideoConfig& video) {
  if (video.width <= kPreviewMaxSide && video.height <= kPreviewMaxSide) return video;
  const double width = static_cast<double>(video.width);
  const double height = static_cast<double>(video.height);
  const double ratio = video.width >= video.height ? 800.0 / width : 800.0 / height;
  models::VideoConfig preview = video;
  preview.width = static_cast<int64_t>(width * ratio);
  preview.height = static_cast<int64_t>(height * ratio);
  return preview;
}

// The canvas owns the surface and destroys it once; a moved-from canvas holds null, so its
// destructor does nothing.
Canvas::Canvas(cairo_surface_t* surface) : surface_(surface) {}
Canvas::~Canvas() {
  if (surface_) cairo_surface_destroy(surface_);
}
Canvas::Canvas(Canvas&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}
Canvas& Canvas::operator=(Canvas&& other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
  }
  return *this;
}
// The pixels live as long as the canvas and are complete only after DrawFrame has flushed the
// surface.
const uint8_t* Canvas::data() const { return cairo_image_surface_get_data(surface_); }
int Canvas::width() const { return cairo_image_surface_get_width(surface_); }
int Canvas::height() const { return cairo_image_surface_get_height(surface_); }
int Canvas::stride() const { return cairo_image_surface_get_stride(surface_); }

// Gives a width only for the "keepAspectByFrameWidth" size type, interpolating linearly between
// the two keyframes around element.Progress as SegmentAt reports them. With widths 0.2 and 0.6 and
// a fraction of 0.25 it returns 0.3; at or past the last keyframe it returns that keyframe's
// width.
std::optional<double> DrawnWidthFraction(const models::DrawElement& element) {
  const auto& size = element.Size;
  if (size.Type != "keepAspectByFrameWidth" || !size.KeepAspectByFrameWidth) return std::nullopt;
  const auto& values = size.KeepAspectByFrameWidth->Values;
  if (values.empty()) return std::nullopt;
  const models::SegmentPoint at = models::SegmentAt(values.size(), element.Progress);
  if (at.index + 1 >= values.size()) return values[at.index].Width;
  return values[at.index].Width + (values[at.index + 1].Width - values[at.index].Width) * at.fraction;
}

Result<Canvas> FrameMaker::DrawFrame(const models::Frame& frame, int64_t projectWidth, int64_t projectHeight,
                                     int64_t canvasWidth, int64_t canvasHeight) const {
  // Cairo refuses sizes it cannot address; such a canvas draws nothing and
  // fails when encoded, like a zero-sized one.
  const bool drawable = canvasWidth > 0 && canvasHeight > 0 && canvasWidth <= 32767 && canvasHeight <= 32767;
  Canvas canvas(cairo_image_surface_create(CAIRO_FORMAT_RGB24, drawable ? static_cast<int>(canvasWidth) : 1,
                                           drawable ? static_cast<int>(canvasHeight) : 1));
  ContextPtr cr(cairo_create(canvas.surface()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
    return Fail(std::string("failed to create the canvas: ") + cairo_status_to_string(cairo_status(cr.get())));
  }
  // The canvas has no alpha, so it starts opaque black, and any part not covered stays black.
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_paint(cr.get());
  if (!drawable) return canvas;

  // The frame is laid out on the project's canvas; a smaller canvas shows the
  // same frame scaled down.
  const double width = static_cast<double>(projectWidth > 0 ? projectWidth : canvasWidth);
  const double height = static_cast<double>(projectHeight > 0 ? projectHeight : canvasHeight);
  // Project 1920x1080 on an 800x450 preview gives a device scale of about 0.4167 on both axes;
  // every element is laid out in project pixels under this scale.
  const DeviceScale device{static_cast<double>(canvasWidth) / width, static_cast<double>(canvasHeight) / height};
  cairo_scale(cr.get(), device.x, device.y);

  // Runs before any drawing so the pictures of several elements decode at the same time.
  prefetchPictures(frame, width, height, device.x, device.y);
  for (size_t index : DrawingOrder(frame.Elements)) {
    const models::DrawElement& element = frame.Elements[index];
    // Save and restore keep one element's transforms and source from carrying over into the next.
    cairo_save(cr.get());
    // An element with both a picture and text draws both, the picture first. Without a resource
    // manager, pictures are skipped.
    if (!element.PicturePath.empty() && pictures_) {
      if (auto drawn = DrawPicture(cr.get(), element, width, height, device, *pictures_); !drawn) {
        return FailWrap("failed to draw picture element", drawn.error());
      }
    }
    if (!element.TextContent.empty() && element.TextStyle) {
      if (auto drawn = DrawTextElement(cr.get(), element, width, height); !drawn) {
        return FailWrap("failed to draw text element", drawn.error());
      }
    }
    cairo_restore(cr.get());
    // A drawing error leaves the context unusable; never hand out a frame that
    // silently lacks what comes after.
    if (cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS) {
      return Fail("failed to draw " + ElementName(element) + ": " + cairo_status_to_string(status));
    }
  }
  // Flushing lets the pixel accessors read everything Cairo has drawn.
  cairo_surface_flush(canvas.surface());
  return canvas;
}

// Asks for each picture at the same decode size that DrawPicture computes, so drawing finds it in
// the cache. The two size formulas must stay the same.
void FrameMaker::prefetchPictures(const models::Frame& frame, double width, double height, double deviceX,
                                  double deviceY) const {
  if (!pictures_) return;
  // The pictures a frame shows are decoded side by side, on every core, before
  // it is drawn (a first preview of several photos waits for the slowest one,
  // not for all of them in turn); drawing then finds them in the cache.
  struct Wanted {
    std::string path;
    int width, height;
  };
  std::vector<Wanted> wanted;
  for (const models::DrawElement& element : frame.Elements) {
    if (element.PicturePath.empty() || element.Width <= 0 || element.Height <= 0) continue;
    double scale = 1;
    if (const auto fraction = DrawnWidthFraction(element)) scale = *fraction * width / static_cast<double>(element.Width);
    if (!(scale > 0) || !std::isfinite(scale)) continue;
    const double pictureWidth = static_cast<double>(element.Width), pictureHeight = static_cast<double>(element.Height);
    wanted.push_back({element.PicturePath, static_cast<int>(std::min(std::ceil(pictureWidth * scale * deviceX), pictureWidth)),
                      static_cast<int>(std::min(std::ceil(pictureHeight * scale * deviceY), pictureHeight))});
  }
  (void)height;
  // A single picture gains nothing from threads; DrawPicture loads it when it is drawn.
  if (wanted.size() < 2) return;
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // The atomic counter hands out each index exactly once, across all threads.
    for (size_t i; (i = next.fetch_add(1)) < wanted.size();) {
      try {
        (void)pictures_->LoadResource(wanted[i].path, wanted[i].width, wanted[i].height);
      } catch (const std::exception&) {
        // Drawing asks again and reports what goes wrong.
      }
    }
  };
  // The calling thread works too, so the total is min(pictures, cores): 5 pictures on 8 cores use
  // 4 helpers. A core count reported as 0 counts as 1.
  const size_t helpers = std::min<size_t>(wanted.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
  std::vector<std::thread> threads;
  for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
  work();
  for (auto& thread : threads) thread.join();
}

// Canvas and project have the same size, so the device scale is 1.
Result<std::string> FrameMaker::GenerateFrameInternal(const models::Frame& frame, int64_t width,
                                                      int64_t height) const {
  return encodeFrame(frame, width, height, width, height);
}

Result<std::string> FrameMaker::encodeFrame(const models::Frame& frame, int64_t projectWidth, int64_t projectHeight,
                                            int64_t canvasWidth, int64_t canvasHeight) const {
  auto canvas = DrawFrame(frame, projectWidth, projectHeight, canvasWidth, canvasHeight);
  if (!canvas) return std::unexpected(canvas.error());
  // DrawFrame returns a 1x1 canvas for sizes it cannot draw, so encoding checks again and reports
  // the size that was asked for.
  const bool drawable = canvasWidth > 0 && canvasHeight > 0 && canvasWidth <= 32767 && canvasHeight <= 32767;
  if (!drawable) {
    return FailWrap("failed to encode frame image", Error("png: invalid image size: " + std::to_string(canvasWidth) +
                                                          "x" + std::to_string(canvasHeight)));
  }
  // The canvas has no alpha, so the PNG is encoded as opaque.
  auto png = EncodePng(canvas->data(), canvas->width(), canvas->height(), canvas->stride(), /*opaque=*/true);
  if (!png) return FailWrap("failed to encode frame image", png.error());
  return std::move(*png);
}

Status FrameMaker::GenerateFrame(const models::Frame& frame, const models::ProjectSettingData& settings,
                                 const std::string& outputPath) const {
  auto png = GenerateFrameInternal(frame, settings.video.width, settings.video.height);
  if (!png) return std::unexpected(png.error());
  if (auto saved = SaveBytesToFile(outputPath, *png); !saved) return FailWrap("failed to save frame image", saved.error());
  return Ok();
}

Result<std::string> FrameMaker::GenerateFrameToBytes(const models::Frame& frame,
                                                     const models::ProjectSettingData& settings) const {
  // The layout uses the project's size while the canvas uses the preview size, so the preview
  // shows the same frame scaled down.
  const models::VideoConfig preview = CreatePreviewProjectSettings(settings.video);
  return encodeFrame(frame, settings.video.width, settings.video.height, preview.width, preview.height);
}

std::shared_ptr<FrameMaker> NewFrameMaker(std::shared_ptr<IResourceManager> pictures) {
  return std::make_shared<FrameMaker>(std::move(pictures));
}

}  // namespace zelk::domain::rendering
