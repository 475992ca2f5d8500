/*
 * Draws computed frames onto Cairo RGB24 canvases and encodes them as PNG bytes or files. Elements
 * are laid out in the project's coordinates and scaled to the canvas size. draw() paints the
 * canvas black, then decodes the frame's pictures in parallel through the shared resource manager
 * `pictures_`. It then draws the elements by stacking order, pairing crossfade entries, and adds
 * the safe-area overlay last. DrawFrame and DrawFrameRegion both go through draw, and EncodeFrame
 * draws and then encodes. GenerateFrame writes a full-size PNG file, while GenerateFrameToBytes
 * returns a preview whose longer side is capped.
 */
#include "backend/render/frame_maker.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "backend/domain/models/easing.h"
#include "backend/domain/models/segments.h"
#include "backend/render/element_drawing.h"
#include "backend/render/embedded_font.h"
#include "backend/render/png_writer.h"
#include "backend/render/text_layout.h"

namespace zelk::render {

namespace models = domain::models;
namespace {

// Longest side, in pixels, that a preview canvas may have.
constexpr int64_t kPreviewMaxSide = 800;

// Lets a unique_ptr release a Cairo context, so every early return in draw destroys its context.
struct ContextCloser {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextCloser>;

// The order elements are drawn in: by stacking order, ties in list order, so
// a higher zIndex is drawn over a lower one.
std::vector<size_t> DrawingOrder(const std::vector<models::DrawElement>& elements) {
  // Starts from the identity permutation; stable_sort keeps list order among equal zIndex, so
  // zIndex {2, 1, 2} gives order {1, 0, 2}.
  std::vector<size_t> order(elements.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return elements[a].zIndex < elements[b].zIndex; });
  return order;
}

// The 1e-6 slack keeps floating-point rounding of shown boxes from counting as sticking out.
bool Contains(const ElementBox& outer, const ElementBox& inner) {
  constexpr double kSlack = 1e-6;
  return outer.x <= inner.x + kSlack && outer.y <= inner.y + kSlack &&
         outer.x + outer.width + kSlack >= inner.x + inner.width &&
         outer.y + outer.height + kSlack >= inner.y + inner.height;
}

// Smallest box covering both boxes: {0,0,10,10} and {5,5,10,10} give {0,0,15,15}.
ElementBox Union(const ElementBox& a, const ElementBox& b) {
  const double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
          std::max(a.y + a.height, b.y + b.height) - top};
}

// A crossfade: the outgoing and the incoming entry mixed by their opacities,
// as one layer, so that the frame is never darker in the middle.
Status DrawDissolve(cairo_t* cr, const ElementDrawing& outgoing, const ElementDrawing& incoming,
                    double frameWidth, double frameHeight) {
  // With either entry hidden there is nothing to mix, so both are drawn in order as usual.
  if (!incoming.visible() || !outgoing.visible()) {
    ZELK_TRY(outgoing.Draw(cr));
    return incoming.Draw(cr);
  }
  const models::DrawEffect& in = incoming.element().effect;
  const models::DrawEffect& out = outgoing.element().effect;
  // Where an opaque incoming picture lies, the outgoing one drawn fully and
  // the incoming one over it at its opacity is the same mix, without a layer;
  // elsewhere the outgoing one shows at its own opacity.
  if (std::abs(in.opacity + out.opacity - 1) < 1e-9 && incoming.opaque() &&
      in.clip == models::ClipBox{}) {
    // The part of the outgoing picture outside the incoming one is drawn only when the outgoing
    // picture is not wholly covered.
    const ElementBox covered = incoming.ShownBox();
    if (!Contains(covered, outgoing.ShownBox())) {
      cairo_save(cr);
      // Under the even-odd rule, the frame rectangle plus the covered rectangle clip to the frame
      // minus the covered box.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_rectangle(cr, 0, 0, frameWidth, frameHeight);
      cairo_rectangle(cr, covered.x, covered.y, covered.width, covered.height);
      cairo_clip(cr);
      Status drawn = outgoing.Draw(cr);
      cairo_restore(cr);
      // The status is checked only after cairo_restore, so the save/restore pair stays balanced
      // when drawing fails.
      ZELK_TRY(drawn);
    }
    cairo_save(cr);
    cairo_rectangle(cr, covered.x, covered.y, covered.width, covered.height);
    cairo_clip(cr);
    // Inside the covered box, opacities 0.3 out and 0.7 in give 0.7·in + 0.3·out when the incoming
    // picture is drawn OVER the fully drawn outgoing one, which is the crossfade mix.
    Status drawn = outgoing.Draw(cr, 1);
    cairo_restore(cr);
    ZELK_TRY(drawn);
    return incoming.Draw(cr);
  }
  // The layer spans only the two pictures.
  const ElementBox both = Union(incoming.ShownBox(), outgoing.ShownBox());
  cairo_save(cr);
  cairo_rectangle(cr, both.x, both.y, both.width, both.height);
  cairo_clip(cr);
  // The group is a transparent intermediate layer: both entries are mixed into it and then painted
  // once onto the frame.
  cairo_push_group(cr);
  Status drawn = outgoing.Draw(cr);
  if (drawn) {
    // Premultiplied pixels weighted by the two opacities add up to the mix.
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    drawn = incoming.Draw(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  // The group is popped even after a failure so Cairo's group stack stays balanced; it is painted
  // only when both draws succeeded.
  cairo_pop_group_to_source(cr);
  if (drawn) cairo_paint(cr);
  cairo_restore(cr);
  return drawn;
}

// The safe area over a preview frame: the zones the platforms' interface
// covers, shaded, and the box that stays clear, outlined with a dashed line
// of two canvas pixels.
void DrawSafeArea(cairo_t* cr, const models::SafeAreaOverlay& overlay, double width, double height,
                  const DeviceScale& device) {
  cairo_save(cr);
  // Every covered zone is added to one path and filled once in translucent red.
  cairo_set_source_rgba(cr, 1.0, 0.25, 0.25, 0.32);
  for (const models::FrameBox& zone : overlay.covered) {
    cairo_rectangle(cr, zone.left * width, zone.top * height, (zone.right - zone.left) * width,
                    (zone.bottom - zone.top) * height);
  }
  cairo_fill(cr);
  // One canvas pixel in project units, because the context is scaled by `device`. A scale of 0.5
  // makes it 2 units, and the 1e-6 floor keeps a zero scale from dividing by zero.
  const double pixel = 1 / std::max(1e-6, std::min(device.x, device.y));
  const double dashes[] = {8 * pixel, 6 * pixel};
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_set_line_width(cr, 2 * pixel);
  cairo_set_source_rgba(cr, 0.2, 0.9, 1.0, 0.95);
  const models::FrameBox& safe = overlay.safe;
  // The rectangle is inset by one pixel so the two-pixel stroke, centred on the path, ends exactly
  // at the safe box's edges.
  cairo_rectangle(cr, safe.left * width + pixel, safe.top * height + pixel,
                  (safe.right - safe.left) * width - 2 * pixel,
                  (safe.bottom - safe.top) * height - 2 * pixel);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// How an element is named in an error: its picture or the start of its text.
std::string ElementName(const models::DrawElement& element) {
  // An element with a clip time is a video clip. Any other element with a picture path is a still
  // picture.
  if (!element.picturePath.empty())
    return (element.clipTime ? "video clip " : "picture ") + element.picturePath;
  // Only the first 40 bytes of the text go into the message.
  std::string text = element.textContent.substr(0, 40);
  return "text \"" + text + "\"";
}

// Creates or truncates the file with mode 0644. It loops because write may accept fewer bytes than
// asked, and it retries calls interrupted by a signal.
Status SaveBytesToFile(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("failed to create file: open " + path + ": " + std::strerror(errno));
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      const int error = errno;
      ::close(fd);
      return Fail("failed to write file: write " + path + ": " + std::strerror(error));
    }
    written += static_cast<size_t>(n);
  }
  // A failing close is reported because a write error can surface only there.
  if (::close(fd) != 0)
    return Fail("failed to write file: close " + path + ": " + std::strerror(errno));
  return Ok();
}

// Reads any number of hex digits in either case, each shifting the value by four bits: "7f" gives
// 7 × 16 + 15 = 127.
Result<int> ParseHexByte(std::string_view digits) {
  int value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return Fail("parsing \"" + std::string(digits) + "\": invalid syntax");
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

// Requires a text style; `textStyle` is dereferenced unchecked. A font size of 0 or less falls
// back to 12, and larger ones are capped at 65536.
Result<TextBlock> LayoutTextElement(const models::DrawElement& element, double canvasWidth,
                                    double canvasHeight) {
  const models::TextStyle& style = *element.textStyle;
  // The nominal height of the face is its size: one point is one pixel.
  const int pixelSize =
      style.fontSize > 0 ? static_cast<int>(std::min<int64_t>(style.fontSize, 1 << 16)) : 12;
  auto face = ZELK_TRY_WRAP(FontFace::ForSize(pixelSize), "failed to load font");
  const FontFace& font = *face;
  const auto advance = [&font](char32_t c) { return font.GlyphFor(c).advance; };

  TextBlock block;
  block.fontSize = pixelSize;
  const double lineHeight = pixelSize;
  // The box width is a fraction of the canvas width, and lines are broken to fit it.
  const double boxWidth = canvasWidth * style.maxWidth;
  std::vector<std::u32string> lines =
      BreakLines(DecodeUtf8(element.textContent), boxWidth, advance);
  const double count = static_cast<double>(lines.size());
  const double spacing = style.lineSpacing;
  // Each line takes lineHeight × spacing, minus the spacing after the last line. Three lines at
  // size 20 and spacing 1.5 give 3·20·1.5 − 0.5·20 = 80, which is 20 + 2·30.
  block.height = count * lineHeight * spacing - (spacing - 1) * lineHeight;
  // The anchor says which point of the box sits at the element's position, given as canvas
  // fractions. Anchor (0.5, 0.5) centres the box there.
  block.left = element.drawPosition.x * canvasWidth - style.anchor.x * boxWidth;
  block.top = element.drawPosition.y * canvasHeight - style.anchor.y * block.height;
  for (size_t i = 0; i < lines.size(); ++i) {
    TextLine line;
    line.width = TextWidth(lines[i], advance);
    const double width = static_cast<double>(line.width);
    // Any alignment other than "left" or "right" centres the line in the box.
    if (style.align == "left") {
      line.x = block.left;
    } else if (style.align == "right") {
      line.x = block.left + boxWidth - width;
    } else {
      line.x = block.left + boxWidth / 2 - width / 2;
    }
    // The first baseline lies one line height below the top, and each later one lies lineHeight ×
    // spacing further down.
    line.baseline = block.top + lineHeight + static_cast<double>(i) * lineHeight * spacing;
    line.text = std::move(lines[i]);
    block.lines.push_back(std::move(line));
  }
  return block;
}

// Expects exactly six hex digits without a leading '#': "ff8000" gives red 255, green 128, blue 0.
Result<Rgb> ParseTextColor(const std::string& color) {
  if (color.size() != 6) return Fail("invalid color format: " + color + " (expected 6 characters)");
  auto red = ZELK_TRY_WRAP(ParseHexByte(std::string_view(color).substr(0, 2)),
                           "failed to parse red component");
  auto green = ZELK_TRY_WRAP(ParseHexByte(std::string_view(color).substr(2, 2)),
                             "failed to parse green component");
  auto blue = ZELK_TRY_WRAP(ParseHexByte(std::string_view(color).substr(4, 2)),
                            "failed to parse blue component");
  return Rgb{red, green, blue};
}

// Returns the settings unchanged when both sides fit; otherwise scales them so the longer side is
// 800, truncating. For example, 1920×1080 becomes 800×450.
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

// Canvas owns its surface. A move hands the pointer over and nulls the source, so exactly one
// Canvas destroys each surface.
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
const uint8_t* Canvas::data() const { return cairo_image_surface_get_data(surface_); }
int Canvas::width() const { return cairo_image_surface_get_width(surface_); }
int Canvas::height() const { return cairo_image_surface_get_height(surface_); }
int Canvas::stride() const { return cairo_image_surface_get_stride(surface_); }

std::optional<double> DrawnWidthFraction(const models::DrawElement& element) {
  const auto& size = element.size;
  if (size.type != "keepAspectByFrameWidth" || !size.keepAspectByFrameWidth) return std::nullopt;
  const auto& values = size.keepAspectByFrameWidth->values;
  if (values.empty()) return std::nullopt;
  const models::SegmentPoint at = models::SegmentAt(values.size(), element.progress);
  if (at.index + 1 >= values.size()) return values[at.index].width;
  const double eased = models::Ease(size.easing, at.fraction);
  return values[at.index].width + (values[at.index + 1].width - values[at.index].width) * eased;
}

Result<Canvas> FrameMaker::DrawFrame(const models::Frame& frame, int64_t projectWidth,
                                     int64_t projectHeight, int64_t canvasWidth,
                                     int64_t canvasHeight, ClipDecoders* clips) const {
  return draw(frame, projectWidth, projectHeight, canvasWidth, canvasHeight, std::nullopt, clips);
}

Result<Canvas> FrameMaker::DrawFrameRegion(const models::Frame& frame, int64_t projectWidth,
                                           int64_t projectHeight, int64_t canvasWidth,
                                           int64_t canvasHeight, const CanvasRegion& region,
                                           ClipDecoders* clips) const {
  // The right and bottom edges are summed in int64 so that x + width cannot overflow. Region {-10,
  // 0, 100, 50} on a 64×64 canvas clamps to {0, 0, 64, 50}.
  const int64_t left = std::max<int64_t>(region.x, 0), top = std::max<int64_t>(region.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{region.x} + region.width, canvasWidth);
  const int64_t bottom = std::min<int64_t>(int64_t{region.y} + region.height, canvasHeight);
  if (right <= left || bottom <= top) return Fail("the region to draw lies outside the canvas");
  const CanvasRegion clamped{static_cast<int>(left), static_cast<int>(top),
                             static_cast<int>(right - left), static_cast<int>(bottom - top)};
  return draw(frame, projectWidth, projectHeight, canvasWidth, canvasHeight, clamped, clips);
}

Result<Canvas> FrameMaker::draw(const models::Frame& frame, int64_t projectWidth,
                                int64_t projectHeight, int64_t canvasWidth, int64_t canvasHeight,
                                std::optional<CanvasRegion> region, ClipDecoders* clips) const {
  // Cairo refuses sizes it cannot address; such a canvas draws nothing and
  // fails when encoded, like a zero-sized one.
  const bool drawable =
      canvasWidth > 0 && canvasHeight > 0 && canvasWidth <= 32767 && canvasHeight <= 32767;
  // An undrawable size still yields a 1×1 black canvas, so callers get a Canvas and EncodeFrame
  // reports the size.
  const int surfaceWidth = !drawable ? 1 : region ? region->width : static_cast<int>(canvasWidth);
  const int surfaceHeight = !drawable ? 1
                            : region  ? region->height
                                      : static_cast<int>(canvasHeight);
  // RGB24 has no alpha, so the black paint below is the frame's background.
  Canvas canvas(cairo_image_surface_create(CAIRO_FORMAT_RGB24, surfaceWidth, surfaceHeight));
  ContextPtr cr(cairo_create(canvas.surface()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
    return Fail(std::string("failed to create the canvas: ") +
                cairo_status_to_string(cairo_status(cr.get())));
  }
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_paint(cr.get());
  if (!drawable) return canvas;

  // The frame is laid out on the project's canvas; a smaller canvas shows the
  // same frame scaled down. A region is the whole canvas moved by whole
  // pixels, so every pixel lands where it lands on the whole canvas.
  const double width = static_cast<double>(projectWidth > 0 ? projectWidth : canvasWidth);
  const double height = static_cast<double>(projectHeight > 0 ? projectHeight : canvasHeight);
  // For example, a 1920×1080 project drawn on an 800×450 canvas gives a scale of about 0.4167 on
  // both axes.
  const DeviceScale device{static_cast<double>(canvasWidth) / width,
                           static_cast<double>(canvasHeight) / height};
  // The translation comes before the scale, so the region offset is in canvas pixels.
  if (region) cairo_translate(cr.get(), -region->x, -region->y);
  cairo_scale(cr.get(), device.x, device.y);

  prefetchPictures(frame, width, height, device.x, device.y, clips);
  const std::vector<size_t> order = DrawingOrder(frame.elements);
  for (size_t position = 0; position < order.size(); ++position) {
    const models::DrawElement& element = frame.elements[order[position]];
    auto drawing =
        ZELK_TRY(ElementDrawing::Prepare(element, width, height, device, pictures_.get(), clips));
    // Two entries in a crossfade are drawn together.
    const models::DrawElement* next =
        position + 1 < order.size() ? &frame.elements[order[position + 1]] : nullptr;
    // A crossfade is drawn only when the next element in drawing order is marked as dissolving
    // from this one. Both entries are then consumed, so the loop skips the incoming one.
    if (next && next->effect.dissolvesFromPrevious) {
      auto incoming =
          ZELK_TRY(ElementDrawing::Prepare(*next, width, height, device, pictures_.get(), clips));
      ZELK_TRY(DrawDissolve(cr.get(), drawing, incoming, width, height));
      ++position;
    } else {
      ZELK_TRY(drawing.Draw(cr.get()));
    }
    // A drawing error leaves the context unusable; never hand out a frame that
    // silently lacks what comes after.
    if (cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS) {
      return Fail("failed to draw " + ElementName(element) + ": " + cairo_status_to_string(status));
    }
  }
  // The overlay is drawn after every element so that it lies on top.
  if (frame.overlay) DrawSafeArea(cr.get(), *frame.overlay, width, height, device);
  cairo_surface_flush(canvas.surface());
  return canvas;
}

std::unique_ptr<ClipDecoders> FrameMaker::NewClipDecoders(size_t onScreen,
                                                          size_t keepFrames) const {
  return pictures_->NewClipDecoders(onScreen, keepFrames);
}

// Asks for each picture at the size it is drawn on the canvas, capped at its own size, so the
// cache holds what drawing will request.
void FrameMaker::prefetchPictures(const models::Frame& frame, double width, double height,
                                  double deviceX, double deviceY, ClipDecoders* clips) const {
  if (!pictures_) return;
  // The pictures a frame shows are decoded side by side, on every core, before
  // it is drawn (a first preview of several photos waits for the slowest one,
  // not for all of them in turn); drawing then finds them in the cache.
  struct Wanted {
    std::string path;
    int width, height;
    std::optional<double> clipTime;
  };
  std::vector<Wanted> wanted;
  for (const models::DrawElement& element : frame.elements) {
    // Elements without a picture or without a known size have nothing to prefetch.
    if (element.picturePath.empty() || element.width <= 0 || element.height <= 0) continue;
    double scale = 1;
    // The scale is the drawn width in project units divided by the picture width. A fraction of
    // 0.5 on a 1920-wide project with a 3840-wide picture gives 0.25; at device scale 0.5 the
    // request is ceil(3840·0.25·0.5) = 480 pixels.
    if (const auto fraction = DrawnWidthFraction(element))
      scale = *fraction * width / static_cast<double>(element.width);
    if (!(scale > 0) || !std::isfinite(scale)) continue;
    const double pictureWidth = static_cast<double>(element.width),
                 pictureHeight = static_cast<double>(element.height);
    wanted.push_back(
        {element.picturePath,
         static_cast<int>(std::min(std::ceil(pictureWidth * scale * deviceX), pictureWidth)),
         static_cast<int>(std::min(std::ceil(pictureHeight * scale * deviceY), pictureHeight)),
         element.clipTime});
  }
  (void)height;
  // With fewer than two pictures nothing can overlap, and drawing loads the one it needs itself.
  if (wanted.size() < 2) return;
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // The atomic counter hands each index to exactly one thread until all are taken.
    for (size_t i; (i = next.fetch_add(1)) < wanted.size();) {
      try {
        const Wanted& item = wanted[i];
        if (item.clipTime) {
          (void)pictures_->LoadClipFrame(item.path, *item.clipTime, std::max(item.width, 1),
                                         std::max(item.height, 1), clips);
        } else {
          (void)pictures_->LoadResource(item.path, item.width, item.height);
        }
      } catch (const std::exception&) {
        // Drawing asks again and reports what goes wrong.
      }
    }
  };
  // The calling thread works too, so helpers number min(pictures, cores) − 1. Five pictures on 8
  // cores use 4 helpers, and a reported core count of 0 counts as 1.
  const size_t helpers =
      std::min<size_t>(wanted.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
  std::vector<std::thread> threads;
  for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
  work();
  // Every helper is joined before drawing starts, so no thread outlives `wanted` or races the
  // draw.
  for (auto& thread : threads) thread.join();
}

// Draws at the project's own size, so the device scale is 1.
Result<std::string> FrameMaker::GenerateFrameInternal(const models::Frame& frame, int64_t width,
                                                      int64_t height, ClipDecoders* clips) const {
  return EncodeFrame(frame, width, height, width, height, clips);
}

Result<std::string> FrameMaker::EncodeFrame(const models::Frame& frame, int64_t projectWidth,
                                            int64_t projectHeight, int64_t canvasWidth,
                                            int64_t canvasHeight, ClipDecoders* clips) const {
  auto canvas =
      ZELK_TRY(DrawFrame(frame, projectWidth, projectHeight, canvasWidth, canvasHeight, clips));
  // Mirrors draw's bounds: for these sizes draw returned a 1×1 placeholder, which is rejected here
  // with the requested size.
  const bool drawable =
      canvasWidth > 0 && canvasHeight > 0 && canvasWidth <= 32767 && canvasHeight <= 32767;
  if (!drawable) {
    return FailWrap("failed to encode frame image",
                    Error("png: invalid image size: " + std::to_string(canvasWidth) + "x" +
                          std::to_string(canvasHeight)));
  }
  auto png =
      ZELK_TRY_WRAP(EncodePng(canvas.data(), canvas.width(), canvas.height(), canvas.stride(),
                              /*opaque=*/true),
                    "failed to encode frame image");
  return png;
}

Status FrameMaker::GenerateFrame(const models::Frame& frame,
                                 const models::ProjectSettingData& settings,
                                 const std::string& outputPath, ClipDecoders* clips) const {
  // The file gets the full project resolution.
  auto png =
      ZELK_TRY(GenerateFrameInternal(frame, settings.video.width, settings.video.height, clips));
  ZELK_TRY_WRAP(SaveBytesToFile(outputPath, png), "failed to save frame image");
  return Ok();
}

Result<std::string> FrameMaker::GenerateFrameToBytes(
    const models::Frame& frame, const models::ProjectSettingData& settings) const {
  // The preview keeps the project's layout but shrinks the canvas, and it is drawn without clip
  // decoders.
  const models::VideoConfig preview = CreatePreviewProjectSettings(settings.video);
  return EncodeFrame(frame, settings.video.width, settings.video.height, preview.width,
                     preview.height, nullptr);
}

std::shared_ptr<FrameMaker> NewFrameMaker(std::shared_ptr<IResourceManager> pictures) {
  return std::make_shared<FrameMaker>(std::move(pictures));
}

}  // namespace zelk::render
