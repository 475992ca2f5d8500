#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backend/base/error.h"

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace zelk {
struct EmbeddedFile;
}

namespace zelk::render {

// The font file itself (for serving it to the page), or null when missing.
const EmbeddedFile* EmbeddedFontFile();

// The built-in font (Noto Sans JP Medium) at one pixel size: glyph lookup,
// unhinted advances and a Cairo font to draw with. The font file is parsed
// once per process; a face is kept per size. Safe to use from many threads.
class FontFace {
 public:
  // The face at `pixelSize` pixels per em (one point is one pixel).
  [[nodiscard]] static Result<std::shared_ptr<FontFace>> ForSize(int pixelSize);

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  struct Glyph {
    uint32_t index = 0;
    int64_t advance = 0;  // 26.6 fixed-point pixels, no hinting
  };
  [[nodiscard]] Glyph GlyphFor(char32_t character) const;

  [[nodiscard]] int pixelSize() const { return pixelSize_; }
  [[nodiscard]] cairo_scaled_font_t* scaledFont() const { return scaledFont_; }

 private:
  FontFace(int pixelSize, cairo_scaled_font_t* scaledFont)
      : pixelSize_(pixelSize), scaledFont_(scaledFont) {}
  int pixelSize_;
  cairo_scaled_font_t* scaledFont_;
};

}  // namespace zelk::render
