#include "backend/domain/services/rendering/frame_maker.h"

#include "backend/domain/models/anchor_fraction.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "backend/domain/services/rendering/embedded_font.h"
#include "backend/domain/services/rendering/png_writer.h"
#include "backend/domain/services/rendering/text_layout.h"

namespace zelk::domain::rendering {
namespace {

constexpr int64_t kPreviewMaxSide = 800;

using Fraction = models::AnchorFraction;

// The point of an object placed at its position.
Fraction ObjectAnchorFraction(const std::string& name) { return models::AnchorNameFraction(name); }

struct SurfaceCloser {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextCloser {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using ContextPtr = std::unique_ptr<cairo_t, ContextCloser>;

void DrawPicture(cairo_t* cr, const models::DrawElement& element, double canvasWidth, double canvasHeight) {
  const models::Picture& picture = *element.Image;
  if (picture.width <= 0 || picture.height <= 0) return;
  // Cairo only reads a source surface; the picture itself stays untouched.
  SurfacePtr source(cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(picture.pixels.data()), picture.hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
      picture.width, picture.height, picture.stride));
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) return;

  const Fraction anchor = ObjectAnchorFraction(element.Anchor.Object);
  const double anchorX = element.DrawPosition.X * canvasWidth;
  const double anchorY = element.DrawPosition.Y * canvasHeight;
  const double offsetX = std::trunc(anchor.x * picture.width);
  const double offsetY = std::trunc(anchor.y * picture.height);

  const auto& size = element.Size;
  const bool scaled = size.Type == "keepAspectByFrameWidth" && size.KeepAspectByFrameWidth &&
                      !size.KeepAspectByFrameWidth->Values.empty() && picture.width > 0;
  cairo_save(cr);
  if (scaled) {
    // Only the first size value is used; it holds for the whole event.
    const double scale = (size.KeepAspectByFrameWidth->Values.front().Width * canvasWidth) / picture.width;
    cairo_translate(cr, anchorX, anchorY);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -offsetX, -offsetY);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // Padding keeps the picture's border pixels from fading into transparency;
    // the rectangle bounds the drawing to the picture itself.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, picture.width, picture.height);
    cairo_fill(cr);
  } else {
    const double x = std::trunc(anchorX) - offsetX;
    const double y = std::trunc(anchorY) - offsetY;
    cairo_set_source_surface(cr, source.get(), x, y);
    cairo_rectangle(cr, x, y, picture.width, picture.height);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

Status DrawTextElement(cairo_t* cr, const models::DrawElement& element, double canvasWidth, double canvasHeight) {
  auto block = LayoutTextElement(element, canvasWidth, canvasHeight);
  if (!block) return std::unexpected(block.error());
  auto color = ParseTextColor(element.TextStyle->FontColor);
  if (!color) return FailWrap("failed to set text color", color.error());
  auto face = FontFace::ForSize(block->fontSize);
  if (!face) return FailWrap("failed to load font", face.error());
  const FontFace& font = **face;

  cairo_save(cr);
  cairo_set_scaled_font(cr, font.scaledFont());
  cairo_set_source_rgb(cr, color->red / 255.0, color->green / 255.0, color->blue / 255.0);
  std::vector<cairo_glyph_t> glyphs;
  for (const TextLine& line : block->lines) {
    // Glyph by glyph along the baseline, each advancing by its own width:
    // no kerning, no shaping.
    glyphs.clear();
    int64_t pen = 0;  // 26.6 pixels from the line's start
    for (char32_t c : line.text) {
      const FontFace::Glyph glyph = font.GlyphFor(c);
      glyphs.push_back({glyph.index, line.x + static_cast<double>(pen) / 64.0, line.baseline});
      pen += glyph.advance;
    }
    if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
  cairo_restore(cr);
  return Ok();
}

Status SaveBytesToFile(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("failed to create file: open " + path + ": " + std::strerror(errno));
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return Fail("failed to write file: write " + path + ": " + std::strerror(error));
    }
    written += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Fail("failed to write file: close " + path + ": " + std::strerror(errno));
  return Ok();
}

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
  block.height = count * lineHeight * spacing - (spacing - 1) * lineHeight;
  block.left = element.DrawPosition.X * canvasWidth - style.Anchor.X * boxWidth;
  block.top = element.DrawPosition.Y * canvasHeight - style.Anchor.Y * block.height;
  for (size_t i = 0; i < lines.size(); ++i) {
    TextLine line;
    line.width = TextWidth(lines[i], advance);
    const double width = static_cast<double>(line.width);
    if (style.Align == "left") {
      line.x = block.left;
    } else if (style.Align == "right") {
      line.x = block.left + boxWidth - width;
    } else {
      line.x = block.left + boxWidth / 2 - width / 2;
    }
    line.baseline = block.top + lineHeight + static_cast<double>(i) * lineHeight * spacing;
    line.text = std::move(lines[i]);
    block.lines.push_back(std::move(line));
  }
  return block;
}

Result<Rgb> ParseTextColor(const std::string& color) {
  if (color.size() != 6) return Fail("invalid color format: " + color + " (expected 6 characters)");
  auto red = ParseHexByte(std::string_view(color).substr(0, 2));
  if (!red) return FailWrap("failed to parse red component", red.error());
  auto green = ParseHexByte(std::string_view(color).substr(2, 2));
  if (!green) return FailWrap("failed to parse green component", green.error());
  auto blue = ParseHexByte(std::string_view(color).substr(4, 2));
  if (!blue) return FailWrap("failed to parse blue component", blue.error());
  return Rgb{*red, *green, *blue};
}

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

Result<std::string> FrameMaker::GenerateFrameInternal(const models::Frame& frame, int64_t width,
                                                      int64_t height) const {
  // Cairo refuses sizes it cannot address; such a canvas draws nothing and
  // fails when encoded, like a zero-sized one.
  const bool drawable = width > 0 && height > 0 && width <= 32767 && height <= 32767;
  SurfacePtr canvas(cairo_image_surface_create(CAIRO_FORMAT_RGB24, drawable ? static_cast<int>(width) : 1,
                                               drawable ? static_cast<int>(height) : 1));
  if (cairo_surface_status(canvas.get()) != CAIRO_STATUS_SUCCESS) {
    return FailWrap("failed to encode frame image", Error(cairo_status_to_string(cairo_surface_status(canvas.get()))));
  }
  ContextPtr cr(cairo_create(canvas.get()));
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_paint(cr.get());
  const double canvasWidth = static_cast<double>(width);
  const double canvasHeight = static_cast<double>(height);
  for (const models::DrawElement& element : frame.Elements) {
    if (element.Image) DrawPicture(cr.get(), element, canvasWidth, canvasHeight);
    if (!element.TextContent.empty() && element.TextStyle) {
      if (auto drawn = DrawTextElement(cr.get(), element, canvasWidth, canvasHeight); !drawn) {
        return FailWrap("failed to draw text element", drawn.error());
      }
    }
  }
  cairo_surface_flush(canvas.get());
  if (!drawable) {
    return FailWrap("failed to encode frame image",
                    Error("png: invalid image size: " + std::to_string(width) + "x" + std::to_string(height)));
  }
  auto png = EncodePng(cairo_image_surface_get_data(canvas.get()), static_cast<int>(width), static_cast<int>(height),
                       cairo_image_surface_get_stride(canvas.get()), /*opaque=*/true);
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
  const models::VideoConfig preview = CreatePreviewProjectSettings(settings.video);
  return GenerateFrameInternal(frame, preview.width, preview.height);
}

std::shared_ptr<FrameMaker> NewFrameMaker() { return std::make_shared<FrameMaker>(); }

}  // namespace zelk::domain::rendering
