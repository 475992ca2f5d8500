#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/frame.h"
#include "backend/domain/models/session_documents.h"
#include "backend/render/resource_manager.h"

typedef struct _cairo_surface cairo_surface_t;

namespace zelk::render {

namespace models = domain::models;

// A drawn frame: opaque pixels, one native-endian 32-bit word 0xFFRRGGBB per
// pixel (in memory B, G, R, A on little-endian machines), rows of `stride`
// bytes.
class Canvas {
 public:
  explicit Canvas(cairo_surface_t* surface);
  ~Canvas();
  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&& other) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  [[nodiscard]] const uint8_t* data() const;
  [[nodiscard]] int width() const;
  [[nodiscard]] int height() const;
  [[nodiscard]] int stride() const;
  [[nodiscard]] cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_;
};

// A part of a canvas in whole pixels: its top-left pixel and its size.
struct CanvasRegion {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Draws a computed frame on an opaque black canvas (pictures scaled and
// anchored, text in the built-in font, in stacking order) and encodes it as
// PNG. Pictures are decoded through the resource manager at the size they are
// drawn at. It keeps no state of its own, so calls may run in parallel.
class FrameMaker {
 public:
  explicit FrameMaker(std::shared_ptr<IResourceManager> pictures)
      : pictures_(std::move(pictures)) {}

  // Draws on a canvas of the project's size and writes the PNG to a file.
  [[nodiscard]] Status GenerateFrame(const models::Frame& frame,
                                     const models::ProjectSettingData& settings,
                                     const std::string& outputPath,
                                     ClipDecoders* clips = nullptr) const;
  // Draws the preview: the video frame scaled down to the preview canvas
  // (longest side at most 800 pixels), text, pictures and positions alike.
  [[nodiscard]] Result<std::string> GenerateFrameToBytes(
      const models::Frame& frame, const models::ProjectSettingData& settings) const;
  // The preview canvas for a project: scaled down so that neither side
  // exceeds 800 pixels, each side truncated.
  [[nodiscard]] static models::VideoConfig CreatePreviewProjectSettings(
      const models::VideoConfig& video);

  // Draws and encodes a frame on a canvas of the project's size.
  [[nodiscard]] Result<std::string> GenerateFrameInternal(const models::Frame& frame, int64_t width,
                                                          int64_t height,
                                                          ClipDecoders* clips = nullptr) const;

  // Draws a frame laid out for a project of `projectWidth` × `projectHeight`
  // on a canvas of `canvasWidth` × `canvasHeight`, everything scaled by the
  // ratio of the two. Video clips are decoded by `clips` (a rendering's own),
  // or by the preview's decoders when null.
  [[nodiscard]] Result<Canvas> DrawFrame(const models::Frame& frame, int64_t projectWidth,
                                         int64_t projectHeight, int64_t canvasWidth,
                                         int64_t canvasHeight, ClipDecoders* clips = nullptr) const;

  // Draws only `region` of the canvas DrawFrame draws (clamped to it): the
  // result is the region's size and holds the same pixels as that part of the
  // whole canvas, for the cost of the region alone. Fails when nothing of the
  // region lies on the canvas.
  [[nodiscard]] Result<Canvas> DrawFrameRegion(const models::Frame& frame, int64_t projectWidth,
                                               int64_t projectHeight, int64_t canvasWidth,
                                               int64_t canvasHeight, const CanvasRegion& region,
                                               ClipDecoders* clips = nullptr) const;

  // Draws a frame laid out for a project of `projectWidth` × `projectHeight`
  // on a canvas of `canvasWidth` × `canvasHeight` (as DrawFrame) and encodes
  // it as PNG.
  [[nodiscard]] Result<std::string> EncodeFrame(const models::Frame& frame, int64_t projectWidth,
                                                int64_t projectHeight, int64_t canvasWidth,
                                                int64_t canvasHeight, ClipDecoders* clips) const;

  // Decoders for one rendering's clips (see IResourceManager).
  [[nodiscard]] std::unique_ptr<ClipDecoders> NewClipDecoders(size_t onScreen,
                                                              size_t keepFrames) const;

 private:
  [[nodiscard]] Result<Canvas> draw(const models::Frame& frame, int64_t projectWidth,
                                    int64_t projectHeight, int64_t canvasWidth,
                                    int64_t canvasHeight, std::optional<CanvasRegion> region,
                                    ClipDecoders* clips) const;
  void prefetchPictures(const models::Frame& frame, double width, double height, double deviceX,
                        double deviceY, ClipDecoders* clips) const;

  std::shared_ptr<IResourceManager> pictures_;
};

// The width of an element's picture as a fraction of the frame's width, when
// its size says so: the size values are passed through in turn over the event,
// like its positions. Empty when the picture keeps its own pixel size.
[[nodiscard]] std::optional<double> DrawnWidthFraction(const models::DrawElement& element);

// Where the lines of a text element go: each line's characters, its start x
// and baseline on the canvas, and its width in whole pixels.
struct TextLine {
  std::u32string text;
  double x = 0;
  double baseline = 0;
  int64_t width = 0;
};
struct TextBlock {
  int fontSize = 0;  // pixels; the line height
  double left = 0;
  double top = 0;
  double height = 0;
  std::vector<TextLine> lines;
};
[[nodiscard]] Result<TextBlock> LayoutTextElement(const models::DrawElement& element,
                                                  double canvasWidth, double canvasHeight);

// Parses a colour written as six hexadecimal digits (RRGGBB).
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
[[nodiscard]] Result<Rgb> ParseTextColor(const std::string& color);

std::shared_ptr<FrameMaker> NewFrameMaker(std::shared_ptr<IResourceManager> pictures);

}  // namespace zelk::render
