/*
 * Parses the embedded font file once per process into two FreeType faces over the same bytes:
 * Cairo draws through the first, and glyph metrics are read from the second under a shared mutex.
 * FontFace::ForSize loads the font, then returns a cached face for the pixel size or builds one
 * around a Cairo scaled font. GlyphFor caches each character's glyph index and unscaled advance
 * once for all sizes, and scales the advance to the face's size on every call. The loaded font is
 * never freed, because faces and Cairo fonts refer to it.
 */
#include "backend/render/embedded_font.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "backend/base/embedded_file.h"

const zelk::EmbeddedFile* zelk_font_files();
unsigned long zelk_font_file_count();

namespace zelk::render {
namespace {

// FreeType may have no text for an error, so the numeric code is used instead.
std::string FreeTypeErrorText(FT_Error error) {
  const char* text = FT_Error_String(error);
  return text ? std::string(text) : "FreeType error " + std::to_string(error);
}

// What is parsed once per process. Cairo draws through its own FreeType face
// (it locks that face itself); metrics are read through a second face of the
// same bytes under our own lock, so the two never share FreeType state.
struct LoadedFont {
  FT_Library drawLibrary = nullptr;
  FT_Face drawFace = nullptr;
  FT_Library metricsLibrary = nullptr;
  FT_Face metricsFace = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  // Also the divisor in GlyphFor, so it must never be zero; 1000 stands in when the face reports
  // none.
  int64_t unitsPerEm = 1000;

  // Readers of the glyph cache share the lock, and filling it takes the lock exclusively. This
  // also keeps calls on metricsFace from running at the same time.
  std::shared_mutex glyphMutex;
  struct UnscaledGlyph {
    uint32_t index;
    int64_t advanceUnits;
  };
  std::unordered_map<char32_t, UnscaledGlyph> glyphs;

  std::mutex facesMutex;
  // A std::map ordered by size, so eviction drops the smallest pixel size first.
  std::map<int, std::shared_ptr<FontFace>> faces;
};

Result<LoadedFont*> LoadFont() {
  static std::once_flag once;
  static LoadedFont* font = nullptr;
  // Kept so that every call after a failed load reports the same error without trying again.
  static Error failure;
  std::call_once(once, [] {
    const EmbeddedFile* file = zelk_font_file_count() > 0 ? zelk_font_files() : nullptr;
    if (file == nullptr || file->size == 0) {
      failure = Error("the built-in font is missing");
      return;
    }
    auto loaded = std::make_unique<LoadedFont>();
    const auto open = [&](FT_Library& library, FT_Face& face) -> FT_Error {
      if (FT_Error error = FT_Init_FreeType(&library)) return error;
      // The memory face reads the embedded bytes in place, so those bytes must outlive it.
      return FT_New_Memory_Face(library, file->data, static_cast<FT_Long>(file->size), 0, &face);
    };
    if (FT_Error error = open(loaded->drawLibrary, loaded->drawFace)) {
      failure = Error(FreeTypeErrorText(error));
      return;
    }
    if (FT_Error error = open(loaded->metricsLibrary, loaded->metricsFace)) {
      failure = Error(FreeTypeErrorText(error));
      return;
    }
    loaded->unitsPerEm =
        loaded->metricsFace->units_per_EM > 0 ? loaded->metricsFace->units_per_EM : 1000;
    // No hinting, so drawn glyphs match the unhinted advances that GlyphFor computes.
    loaded->cairoFace = cairo_ft_font_face_create_for_ft_face(loaded->drawFace, FT_LOAD_NO_HINTING);
    if (cairo_font_face_status(loaded->cairoFace) != CAIRO_STATUS_SUCCESS) {
      failure = Error(cairo_status_to_string(cairo_font_face_status(loaded->cairoFace)));
      return;
    }
    // Kept for the life of the process: faces and Cairo fonts refer to it.
    font = loaded.release();
  });
  if (font == nullptr) return std::unexpected(failure);
  return font;
}

}  // namespace

const EmbeddedFile* EmbeddedFontFile() {
  const EmbeddedFile* file = zelk_font_file_count() > 0 ? zelk_font_files() : nullptr;
  return file != nullptr && file->size > 0 ? file : nullptr;
}

Result<std::shared_ptr<FontFace>> FontFace::ForSize(int pixelSize) {
  auto font = ZELK_TRY_WRAP(LoadFont(), "failed to parse embedded font");
  LoadedFont& loaded = *font;
  std::lock_guard lock(loaded.facesMutex);
  if (auto it = loaded.faces.find(pixelSize); it != loaded.faces.end()) return it->second;

  cairo_matrix_t fontMatrix, identity;
  // One em spans pixelSize user units; with an identity device matrix, sizes read from the font
  // are in those units.
  cairo_matrix_init_scale(&fontMatrix, pixelSize, pixelSize);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_scaled_font_t* scaled =
      cairo_scaled_font_create(loaded.cairoFace, &fontMatrix, &identity, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
    Error error(cairo_status_to_string(cairo_scaled_font_status(scaled)));
    cairo_scaled_font_destroy(scaled);
    return FailWrap("failed to parse embedded font", error);
  }
  std::shared_ptr<FontFace> face(new FontFace(pixelSize, scaled));
  // Text sizes in a project are few; bound the set anyway so a timeline
  // animating through many sizes cannot grow it without end.
  constexpr size_t kMaxFaces = 32;
  // Evicting only drops the cache's reference; callers still holding the shared_ptr keep the face
  // alive.
  if (loaded.faces.size() >= kMaxFaces) loaded.faces.erase(loaded.faces.begin());
  loaded.faces.emplace(pixelSize, face);
  return face;
}

FontFace::~FontFace() { cairo_scaled_font_destroy(scaledFont_); }

FontFace::Glyph FontFace::GlyphFor(char32_t character) const {
  // Dereferencing is sound only because a FontFace can exist only after a successful load.
  LoadedFont& loaded = **LoadFont();  // a FontFace exists, so the font loaded
  LoadedFont::UnscaledGlyph unscaled{};
  bool known = false;
  {
    std::shared_lock lock(loaded.glyphMutex);
    if (auto it = loaded.glyphs.find(character); it != loaded.glyphs.end()) {
      unscaled = it->second;
      known = true;
    }
  }
  if (!known) {
    // Two threads can both miss the cache and both look up the glyph; the values are the same, and
    // emplace keeps the first.
    std::unique_lock lock(loaded.glyphMutex);
    const FT_UInt index = FT_Get_Char_Index(loaded.metricsFace, character);
    FT_Fixed advance = 0;
    // A character missing from the font gets glyph index 0 and still gets that glyph's advance; a
    // failed read counts as 0.
    if (FT_Get_Advance(loaded.metricsFace, index, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
    unscaled = {index, static_cast<int64_t>(advance)};
    loaded.glyphs.emplace(character, unscaled);
  }
  // Scale the design advance to 26.6 pixels, rounding to nearest.
  const int64_t scaled = unscaled.advanceUnits * pixelSize_ * 64;
  // For example, 600 units at 20 px with 1000 units per em gives 600·20·64 = 768000, and (768000 +
  // 500) / 1000 = 768, which is 12 px in 26.6.
  const int64_t advance = (scaled + loaded.unitsPerEm / 2) / loaded.unitsPerEm;
  return {unscaled.index, advance};
}

}  // namespace zelk::render
