#include "backend/render/safe_area.h"

namespace zelk::render {

namespace models = domain::models;
namespace {

// From 9:16 (1.78) down to about 9:15; 4:5 (1.25) and squarer frames are
// feed formats whose interface leaves the picture alone.
constexpr double kVerticalAspect = 1.6;

// The zones of the vertical platforms on a 1080 × 1920 frame: about 220 px at
// the top, 420 px at the bottom and a 135 px column of buttons at the right,
// from a little below the middle down to the bottom band.
constexpr double kTopBand = 0.115;
constexpr double kBottomBand = 0.78;
constexpr double kButtonColumn = 0.875;
constexpr double kButtonColumnTop = 0.42;
constexpr double kTitleSafeMargin = 0.05;

}  // namespace

models::SafeAreaOverlay SafeAreaOf(const models::VideoConfig& video) {
  models::SafeAreaOverlay overlay;
  const bool vertical = video.width > 0 && static_cast<double>(video.height) >=
                                               kVerticalAspect * static_cast<double>(video.width);
  if (vertical) {
    overlay.safe = {1 - kButtonColumn, kTopBand, kButtonColumn, kBottomBand};
    overlay.covered = {{0, 0, 1, kTopBand},
                       {0, kBottomBand, 1, 1},
                       {kButtonColumn, kButtonColumnTop, 1, kBottomBand}};
    return overlay;
  }
  const double m = kTitleSafeMargin;
  overlay.safe = {m, m, 1 - m, 1 - m};
  overlay.covered = {{0, 0, 1, m}, {0, 1 - m, 1, 1}, {0, m, m, 1 - m}, {1 - m, m, 1, 1 - m}};
  return overlay;
}

}  // namespace zelk::render
