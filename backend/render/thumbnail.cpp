/*
 * Draws a decoded picture scaled down onto a new Cairo ARGB32 surface, then encodes that surface
 * with EncodePng and frees both Cairo surfaces before returning.
 */
#include "backend/render/thumbnail.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "backend/render/png_writer.h"

namespace zelk::render {

namespace models = domain::models;

Result<std::string> PictureThumbnailPng(const models::Picture& picture, int maxSide) {
  if (picture.width <= 0 || picture.height <= 0 || maxSide <= 0)
    return Fail("thumbnail: empty picture");
  // Capped at 1 so pictures are never enlarged: 4000×3000 with maxSide 256 gives 0.064, so
  // 256×192.
  const double scale =
      std::min(1.0, static_cast<double>(maxSide) / std::max(picture.width, picture.height));
  // A very thin picture keeps at least one pixel: 1000×1 at maxSide 100 rounds 0.1 to 0, kept as
  // 1.
  const int width = std::max(1, static_cast<int>(std::lround(picture.width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(picture.height * scale)));

  // The decoded pixels are already in Cairo's layout; wrap them without copying.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(picture.pixels.data()), CAIRO_FORMAT_ARGB32, picture.width,
      picture.height, picture.stride);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(target);
  // Each axis uses its rounded size ratio, so the source exactly fills the target.
  cairo_scale(cr, static_cast<double>(width) / picture.width,
              static_cast<double>(height) / picture.height);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  // Stays a failure unless the target surface drew without error.
  Result<std::string> png = Fail("thumbnail: drawing failed");
  if (cairo_surface_status(target) == CAIRO_STATUS_SUCCESS) {
    png = EncodePng(cairo_image_surface_get_data(target), width, height,
                    cairo_image_surface_get_stride(target),
                    /*opaque=*/!picture.hasAlpha);
  }
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
  return png;
}

}  // namespace zelk::render
