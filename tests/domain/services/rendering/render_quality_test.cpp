#include "backend/domain/services/rendering/render_quality.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

namespace rendering = domain::rendering;
namespace models = domain::models;
using rendering::Quality;

TEST(RenderQualityTest, PresetsAreNamedAndAnUnknownNameIsNone) {
  EXPECT_EQ(rendering::ParseQuality(""), Quality::Standard);
  for (Quality quality : rendering::kQualities) {
    EXPECT_EQ(rendering::ParseQuality(rendering::QualityName(quality)), quality);
  }
  EXPECT_EQ(rendering::ParseQuality("ultra"), std::nullopt);
  // Standard keeps the encoder's defaults, as videos were made before presets.
  const rendering::EncodeOptions standard = rendering::EncodeOptionsFor(Quality::Standard);
  EXPECT_TRUE(standard.preset.empty() && !standard.crf && !standard.aqMode);
  const rendering::EncodeOptions high = rendering::EncodeOptionsFor(Quality::High);
  EXPECT_EQ(high.crf, 18);
  EXPECT_TRUE(high.aqMode.has_value());
}

TEST(RenderQualityTest, CostsGrowFromDraftToHighAndFollowTheProjectsLastRendering) {
  const models::VideoConfig video{1280, 720, 30};
  const int64_t frames = 600;  // 20 s
  const auto rough = rendering::EstimateRenderingCosts(frames, video, std::nullopt);
  ASSERT_EQ(rough.size(), 3u);
  EXPECT_FALSE(rough[1].measured);
  EXPECT_LT(rough[0].bytes, rough[1].bytes);
  EXPECT_LT(rough[1].bytes, rough[2].bytes);
  EXPECT_LT(rough[1].seconds, rough[2].seconds);

  // A standard rendering of this very size made 50 frames a second and
  // 100 kB a second of video: the standard estimate is exactly that.
  const models::RenderingMeasure last{.width = 1280, .height = 720, .fps = 30, .framesPerSecond = 50,
                                      .bytesPerSecond = 100'000};
  const auto measured = rendering::EstimateRenderingCosts(frames, video, last);
  EXPECT_TRUE(measured[1].measured);
  EXPECT_DOUBLE_EQ(measured[1].seconds, 12);
  EXPECT_DOUBLE_EQ(measured[1].bytes, 2'000'000);
  // Twice the pixels take twice as long and twice the bytes.
  const auto larger = rendering::EstimateRenderingCosts(frames, {2560, 720, 30}, last);
  EXPECT_DOUBLE_EQ(larger[1].seconds, 24);
  EXPECT_DOUBLE_EQ(larger[1].bytes, 4'000'000);
}

}  // namespace
}  // namespace zelk
