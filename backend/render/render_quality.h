#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/domain/models/session_documents.h"
#include "backend/render/video_maker.h"

namespace zelk::render {

namespace models = domain::models;

// The quality presets a video is rendered with.
enum class Quality { Draft, Standard, High };

inline constexpr Quality kQualities[] = {Quality::Draft, Quality::Standard, Quality::High};

// "draft", "standard" or "high"; the empty text (a setting left out) is
// standard; anything else is none.
[[nodiscard]] std::optional<Quality> ParseQuality(std::string_view name);
[[nodiscard]] std::string_view QualityName(Quality quality);

// The x264 settings of a preset. Draft is fast and small (a fast preset at a
// higher rate factor); standard keeps the encoder's defaults (the videos made
// before presets existed); high spends time for fidelity: CRF 18, a slower
// preset, and adaptive quantisation that gives dark, flat gradients the bits
// that keep them from banding.
[[nodiscard]] EncodeOptions EncodeOptionsFor(Quality quality);

// What rendering a video in one preset is expected to cost.
struct RenderingCost {
  Quality quality = Quality::Standard;
  double seconds = 0;  // waiting for the rendering
  double bytes = 0;    // of the video
  // True when scaled from the project's own last rendering, false when from
  // the figures of the benchmark scene.
  bool measured = false;
  // True when the size comes from a sample encode of this very video.
  bool sampled = false;
};

// What a sample encode of a video at one quality foretells of its size: the
// bytes of its picture stream and of everything else (sound, container).
struct SampledSize {
  Quality quality = Quality::Standard;
  double pictureBytes = 0;
  double otherBytes = 0;
};

// True when `last` measured a rendering (the estimates then follow it).
[[nodiscard]] bool IsMeasured(const std::optional<models::RenderingMeasure>& last);

// The cost of each preset for a video of `frames` frames of `video`'s size
// and rate: from the project's last rendering (its frames a second and bytes
// a second, scaled by the number of pixels and by how the presets differ on
// the benchmark scene), else from the benchmark scene's own figures. Without
// a measure, a sample of the video gives the sizes: its picture bytes scaled
// from the sampled preset to each other as the presets differ on the
// benchmark scene.
[[nodiscard]] std::vector<RenderingCost> EstimateRenderingCosts(
    int64_t frames, const models::VideoConfig& video,
    const std::optional<models::RenderingMeasure>& last,
    const std::optional<SampledSize>& sample = std::nullopt);

}  // namespace zelk::render
