/*
 * Draws the demo project's pictures with cairo and synthesises its music, writing each into the
 * given folder. MakeDemoMedia hands a drawing function to DrawToFile, which owns the cairo
 * surface, encodes its pixels as PNG and passes the bytes to WriteBytes. The melody's WAV bytes go
 * straight to WriteBytes. The first failing step ends the run and leaves the files already written
 * in place.
 */
#include "app/demo_media.h"

#include <cairo.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "backend/base/wav.h"
#include "backend/render/png_writer.h"

namespace zelk {
namespace {

using render::EncodePng;

struct Rgb {
  double r, g, b;
};

// Truncates any existing file. A failed open or write leaves the stream failed, which the check
// reports.
Status WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) return Fail("failed to write " + path);
  return Ok();
}

// Draws an opaque picture of the given size with `draw` and writes it as PNG.
Status DrawToFile(const std::string& path, int width, int height,
                  const std::function<Status(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  Status drawn = draw(cr);
  // The flush must come before the pixel data is read directly, so that pending drawing reaches
  // the buffer. Both cairo objects are destroyed before any result is checked, so neither failure
  // path leaks them, and a drawing error is reported ahead of an encoding one.
  cairo_surface_flush(surface);
  auto png = EncodePng(cairo_image_surface_get_data(surface), width, height,
                       cairo_image_surface_get_stride(surface), true);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (!drawn) return drawn;
  if (!png) return Fail(png.error());
  return WriteBytes(path, *png);
}

// A calm scene: a sky gradient, a sun and rolling hills.
Status DrawScene(cairo_t* cr, int width, int height, Rgb top, Rgb bottom, Rgb hills, double sunX) {
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(sky, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(sky, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);

  cairo_set_source_rgba(cr, 1.0, 0.93, 0.65, 0.95);
  // The sun sits at sunX across the width and 32% of the way down, with a radius of 11% of the
  // height: about 79 px at 720.
  cairo_arc(cr, sunX * width, height * 0.32, height * 0.11, 0, 2 * M_PI);
  cairo_fill(cr);

  // Three ridges, each lower and darker: bases at 62, 74 and 86% of the height, with shades 1.0,
  // 0.82 and 0.64. The sine spans 1, 1.5 and 2 waves across the width with an amplitude of 6% of
  // the height. It is sampled every 8 px from the bottom left and closed at the bottom right.
  for (int layer = 0; layer < 3; ++layer) {
    double shade = 1.0 - layer * 0.18;
    cairo_set_source_rgb(cr, hills.r * shade, hills.g * shade, hills.b * shade);
    double base = height * (0.62 + layer * 0.12);
    cairo_move_to(cr, 0, height);
    for (int x = 0; x <= width; x += 8) {
      double y = base - std::sin((x / static_cast<double>(width)) * M_PI * (2 + layer) + layer) *
                            height * 0.06;
      cairo_line_to(cr, x, y);
    }
    cairo_line_to(cr, width, height);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  return Ok();
}

// One frame of a small bouncing-ball loop.
Status DrawBall(cairo_t* cr, int width, int height, double phase) {
  cairo_set_source_rgb(cr, 0.07, 0.09, 0.16);
  cairo_paint(cr);
  // Phase 0 puts the ball at 75% of the height and phase 1 at 30%, which is 202.5 and 81 px at a
  // height of 270.
  double y = height * (0.75 - 0.45 * phase);
  cairo_set_source_rgb(cr, 0.38, 0.65, 0.98);
  cairo_arc(cr, width * 0.5, y, height * 0.14, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0.13, 0.83, 0.93, 0.5);
  cairo_rectangle(cr, width * 0.2, height * 0.9, width * 0.6, height * 0.03);
  cairo_fill(cr);
  return Ok();
}

// A gentle arpeggio in C major, 16-bit mono.
std::string Melody(int seconds) {
  const int rate = 22050;
  const double notes[] = {261.63, 329.63, 392.00, 523.25, 392.00, 329.63};
  const double noteLength = 0.5;
  std::string samples;
  int total = rate * seconds;
  samples.reserve(static_cast<size_t>(total) * 2);
  for (int i = 0; i < total; ++i) {
    double t = static_cast<double>(i) / rate;
    // Each note lasts half a second, so the six repeat every three seconds. The envelope rises
    // over a note's first twentieth (25 ms) and decays to about e^-3 by its end. Together with the
    // quieter tone an octave lower, the value stays within 0.30, so the 16-bit conversion cannot
    // overflow.
    int note = static_cast<int>(t / noteLength) % 6;
    double within = std::fmod(t, noteLength) / noteLength;
    double envelope = std::min(1.0, within * 20) * std::exp(-3.0 * within);
    double value = 0.25 * envelope * std::sin(2 * M_PI * notes[note] * t) +
                   0.05 * std::sin(2 * M_PI * notes[note] * 0.5 * t);
    AppendSample(samples, static_cast<int16_t>(value * 32767));
  }
  return MonoWav(samples, rate);
}

}  // namespace

Result<DemoMedia> MakeDemoMedia(const std::string& folder, int musicSeconds) {
  DemoMedia media;
  struct Scene {
    const char* name;
    Rgb top, bottom, hills;
    double sunX;
  };
  const Scene scenes[] = {
      {"Morning.png", {0.99, 0.72, 0.45}, {0.98, 0.88, 0.70}, {0.30, 0.55, 0.35}, 0.25},
      {"Noon.png", {0.25, 0.55, 0.95}, {0.70, 0.85, 0.98}, {0.25, 0.60, 0.30}, 0.55},
      {"Evening.png", {0.20, 0.15, 0.40}, {0.90, 0.45, 0.40}, {0.18, 0.25, 0.30}, 0.80},
  };
  for (const auto& scene : scenes) {
    std::string path = folder + "/" + scene.name;
    ZELK_TRY(DrawToFile(path, 1280, 720, [&](cairo_t* cr) {
      return DrawScene(cr, 1280, 720, scene.top, scene.bottom, scene.hills, scene.sunX);
    }));
    media.pictures.push_back(path);
  }
  // The frame index doubles as the ball's phase, so the two frames show the ball at its lowest and
  // its highest.
  for (int frame = 0; frame < 2; ++frame) {
    std::string path = folder + "/Ball" + std::to_string(frame + 1) + ".png";
    ZELK_TRY(
        DrawToFile(path, 480, 270, [&](cairo_t* cr) { return DrawBall(cr, 480, 270, frame); }));
    media.animation.push_back(path);
  }
  media.music = folder + "/Melody.wav";
  ZELK_TRY(WriteBytes(media.music, Melody(musicSeconds)));
  return media;
}

}  // namespace zelk
