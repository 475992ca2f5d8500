#include "backend/render/render_quality.h"

#include <algorithm>

namespace zelk::render {

namespace models = domain::models;
namespace {

// How the presets differ, measured by `make bench` (quality_bench.cpp) on its
// one-minute 1080p scene at 30 fps (photos, a logo, captions): the time of a
// whole rendering and the size of the video, each against standard's: draft
// took 0.50 of standard's time for 0.55 of its size, high 1.48 of its time
// for 1.42 of its size (on two cores shared with other work, so the times
// are rough).
struct PresetFigures {
  double time;
  double size;
};
PresetFigures FiguresOf(Quality quality) {
  switch (quality) {
    case Quality::Draft:
      return {0.50, 0.55};
    case Quality::High:
      return {1.48, 1.42};
    case Quality::Standard:
      break;
  }
  return {1, 1};
}

// Standard on the benchmark scene: frames made per second of waiting (on two
// shared cores) and bytes a second of video, at 1920 × 1080 and 30 fps.
constexpr double kBenchFramesPerSecond = 10;
constexpr double kBenchBytesPerSecond = 144'000;
constexpr double kBenchPixelRate = 1920.0 * 1080.0 * 30.0;

double PixelsOf(const models::VideoConfig& video) {
  return static_cast<double>(std::max<int64_t>(1, video.width)) *
         static_cast<double>(std::max<int64_t>(1, video.height));
}

}  // namespace

std::optional<Quality> ParseQuality(std::string_view name) {
  if (name.empty() || name == "standard") return Quality::Standard;
  if (name == "draft") return Quality::Draft;
  if (name == "high") return Quality::High;
  return std::nullopt;
}

std::string_view QualityName(Quality quality) {
  switch (quality) {
    case Quality::Draft:
      return "draft";
    case Quality::High:
      return "high";
    case Quality::Standard:
      break;
  }
  return "standard";
}

EncodeOptions EncodeOptionsFor(Quality quality) {
  switch (quality) {
    case Quality::Draft:
      return {.preset = "veryfast", .crf = 28};
    // Mode 3 is auto-variance with a bias towards dark scenes.
    case Quality::High:
      return {.preset = "slow", .crf = 18, .aqMode = 3};
    case Quality::Standard:
      break;
  }
  return {};
}

bool IsMeasured(const std::optional<models::RenderingMeasure>& last) {
  return last && last->framesPerSecond > 0 && last->bytesPerSecond > 0;
}

std::vector<RenderingCost> EstimateRenderingCosts(
    int64_t frames, const models::VideoConfig& video,
    const std::optional<models::RenderingMeasure>& last,
    const std::optional<SampledSize>& sample) {
  // Standard's speed (frames a second) and bitrate (bytes a second) for this
  // video, from the last rendering when there was one.
  const double pixels = PixelsOf(video);
  const double fps = static_cast<double>(std::max<int64_t>(1, video.fps));
  double framesPerSecond = kBenchFramesPerSecond * (1920.0 * 1080.0) / pixels;
  double bytesPerSecond = kBenchBytesPerSecond * (pixels * fps) / kBenchPixelRate;
  const bool measured = IsMeasured(last);
  if (measured) {
    const PresetFigures then = FiguresOf(ParseQuality(last->quality).value_or(Quality::Standard));
    const models::VideoConfig size{last->width, last->height, std::max<int64_t>(1, last->fps)};
    framesPerSecond = last->framesPerSecond * then.time * PixelsOf(size) / pixels;
    bytesPerSecond = last->bytesPerSecond / then.size * (pixels * fps) /
                     (PixelsOf(size) * static_cast<double>(size.fps));
  }
  const double duration = static_cast<double>(std::max<int64_t>(0, frames)) / fps;
  std::vector<RenderingCost> costs;
  const bool sampled = !measured && sample.has_value();
  for (Quality quality : kQualities) {
    const PresetFigures figures = FiguresOf(quality);
    const double bytes =
        sampled ? sample->pictureBytes * figures.size / FiguresOf(sample->quality).size +
                      sample->otherBytes
                : duration * bytesPerSecond * figures.size;
    costs.push_back(
        {quality,
         static_cast<double>(std::max<int64_t>(0, frames)) / framesPerSecond * figures.time, bytes,
         measured, sampled});
  }
  return costs;
}

}  // namespace zelk::render
