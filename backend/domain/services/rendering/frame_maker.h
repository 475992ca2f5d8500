#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/frame.h"
#include "backend/domain/models/session_documents.h"

namespace zelk::domain::rendering {

// Draws a computed frame on an opaque black canvas (pictures scaled and
// anchored, text in the built-in font) and encodes it as PNG. It keeps no
// state of its own, so calls may run in parallel.
class FrameMaker {
 public:
  // Draws on a canvas of the project's size and writes the PNG to a file.
  [[nodiscard]] Status GenerateFrame(const models::Frame& frame, const models::ProjectSettingData& settings,
                                     const std::string& outputPath) const;
  // Draws on the preview canvas (longest side at most 800 pixels).
  [[nodiscard]] Result<std::string> GenerateFrameToBytes(const models::Frame& frame,
                                                         const models::ProjectSettingData& settings) const;
  // The preview canvas for a project: scaled down so that neither side
  // exceeds 800 pixels, each side truncated.
  [[nodiscard]] static models::VideoConfig CreatePreviewProjectSettings(const models::VideoConfig& video);

  // Draws and encodes a frame on a canvas of the given size.
  [[nodiscard]] Result<std::string> GenerateFrameInternal(const models::Frame& frame, int64_t width,
                                                          int64_t height) const;
};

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
[[nodiscard]] Result<TextBlock> LayoutTextElement(const models::DrawElement& element, double canvasWidth,
                                                  double canvasHeight);

// Parses a colour written as six hexadecimal digits (RRGGBB).
struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
[[nodiscard]] Result<Rgb> ParseTextColor(const std::string& color);

std::shared_ptr<FrameMaker> NewFrameMaker();

}  // namespace zelk::domain::rendering
