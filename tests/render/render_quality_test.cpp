#include "backend/render/render_quality.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

namespace models = domain::models;
using render::Quality;

TEST(RenderQualityTest, PresetsAreNamedAndAnUnknownNameIsNone) {
  EXPECT_EQ(render::ParseQuality(""), Quality::Standard);
  for (Quality quality : render::kQualities) {
    EXPECT_EQ(render::ParseQuality(render::QualityName(quality)), quality);
  }
  EXPECT_EQ(render::ParseQuality("ultra"), std::nullopt);
  // Standard keeps the encoder's defaults, as videos were made before presets.
  const render::EncodeOptions standard = render::EncodeOptionsFor(Quality::Standard);
  EXPECT_TRUE(standard.preset.empty() && !standard.crf && !standard.aqMode);
  const render::EncodeOptions high = render::EncodeOptionsFor(Quality::High);
  EXPECT_EQ(high.crf, 18);
  EXPECT_TRUE(high.aqMode.has_value());
}

TEST(RenderQualityTest, CostsGrowFromDraftToHighAndFollowTheProjectsLastRendering) {
  const models::VideoConfig video{1280, 720, 30};
  const int64_t frames = 600;  // 20 s
  const auto rough = render::EstimateRenderingCosts(frames, video, std::nullopt);
  ASSERT_EQ(rough.size(), 3u);
  EXPECT_FALSE(rough[1].measured);
  EXPECT_LT(rough[0].bytes, rough[1].bytes);
  EXPECT_LT(rough[1].bytes, rough[2].bytes);
  EXPECT_LT(rough[1].seconds, rough[2].seconds);

  // A standard rendering of this very size made 50 frames a second and
  // 100 kB a second of video: the standard estimate is exactly that.
  const models::RenderingMeasure last{
      .width = 1280, .height = 720, .fps = 30, .framesPerSecond = 50, .bytesPerSecond = 100'000};
  const auto measured = render::EstimateRenderingCosts(frames, video, last);
  EXPECT_TRUE(measured[1].measured);
  EXPECT_DOUBLE_EQ(measured[1].seconds, 12);
  EXPECT_DOUBLE_EQ(measured[1].bytes, 2'000'000);
  // Twice the pixels take twice as long and twice the bytes.
  const auto larger = render::EstimateRenderingCosts(frames, {2560, 720, 30}, last);
  EXPECT_DOUBLE_EQ(larger[1].seconds, 24);
  EXPECT_DOUBLE_EQ(larger[1].bytes, 4'000'000);
}

}  // namespace
}  // namespace zelk
