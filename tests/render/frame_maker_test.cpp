/*
 * Tests for rendering frames of draw elements into images. They check canvas size and fill,
 * picture placement by anchor and size rule, interpolated sizes over an event, stacking by zIndex,
 * text colour, background, outline and wrapping, region rendering, preview scaling, and nested
 * error messages. Pictures live in one process-wide FixedPictures store; each element names its
 * picture by the path that store returns, and the fixture's FrameMaker reads the same store
 * through a non-owning shared_ptr. Most tests render through Draw, which calls
 * GenerateFrameInternal and decodes the PNG, then probe pixels with IsRed, IsBlack and RedColumns.
 */
#include "backend/render/frame_maker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <span>

#include "tests/support/fixed_pictures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

using render::FrameMaker;

// Only the video size is set, at 30 fps; every other setting keeps its default.
models::ProjectSettingData Project(int64_t width, int64_t height) {
  models::ProjectSettingData settings;
  settings.video = {width, height, 30};
  return settings;
}

// Pictures drawn by the tests, under the paths their elements name.
test_support::FixedPictures& Pictures() {
  // The static keeps the store alive for the whole run, so pictures added by earlier tests stay
  // registered alongside later ones.
  static auto pictures = std::make_shared<test_support::FixedPictures>();
  return *pictures;
}
std::shared_ptr<test_support::FixedPictures> SharedPictures() {
  // The empty deleter makes this pointer share the static store without owning it, so releasing
  // the FrameMaker's copy never frees it.
  return std::shared_ptr<test_support::FixedPictures>(&Pictures(), [](auto*) {});
}

// The canvas anchor is always top-left, and objectAnchor picks the point of the picture placed
// there. An empty widths list leaves the size rule untouched, so the picture is drawn at its own
// size.
models::DrawElement PictureElement(models::PicturePtr picture, double x, double y,
                                   const std::string& objectAnchor,
                                   std::vector<double> widths = {}) {
  models::DrawElement element;
  // The size is read before the picture is moved into the store below.
  element.width = picture->width;
  element.height = picture->height;
  element.picturePath = Pictures().Add(std::move(picture));
  element.drawPosition = {x, y};
  element.anchor = {"top-left", objectAnchor};
  if (!widths.empty()) {
    element.size.type = "keepAspectByFrameWidth";
    models::KeepAspectByFrameWidthConfig config;
    // Each width becomes one entry; several entries are stepped through as the element's progress
    // advances.
    for (double w : widths) config.values.push_back({w});
    element.size.keepAspectByFrameWidth = config;
  }
  return element;
}

models::DrawElement TextElement(const std::string& content, models::TextStyle style, double x = 0.5,
                                double y = 0.5) {
  models::DrawElement element;
  element.textContent = content;
  element.textStyle = style;
  element.drawPosition = {x, y};
  return element;
}

// IsBlack also demands full opacity, while IsRed ignores alpha and allows a few levels of drift
// from blending or scaling.
bool IsBlack(Rgba p) { return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 255; }
bool IsRed(Rgba p) { return p.r > 250 && p.g < 5 && p.b < 5; }

class FrameMakerTest : public ::testing::Test {
 protected:
  FrameMaker maker{SharedPictures()};

  // On a render or decode failure the test is marked failed but still gets an empty image, so the
  // remaining checks run instead of crashing.
  DecodedPng Draw(const std::vector<models::DrawElement>& elements, int64_t width, int64_t height) {
    models::Frame frame;
    frame.elements = elements;
    auto png = maker.GenerateFrameInternal(frame, width, height);
    EXPECT_TRUE(png) << png.error().Text();
    // A failed render decodes an empty string rather than dereferencing the error.
    auto decoded = ReadPng(png ? *png : std::string());
    EXPECT_TRUE(decoded);
    return decoded ? *decoded : DecodedPng{};
  }
  // The first and last red columns of a row.
  static std::pair<int, int> RedColumns(const DecodedPng& png, int y) {
    // Both stay -1 when the row holds no red pixel.
    int first = -1, last = -1;
    for (int x = 0; x < png.width; ++x) {
      if (IsRed(png.At(x, y))) {
        if (first < 0) first = x;
        last = x;
      }
    }
    return {first, last};
  }
};

TEST_F(FrameMakerTest, AnEmptyFrameIsOpaqueBlackAtTheCanvasSize) {
  auto png = Draw({}, 64, 36);
  EXPECT_EQ(png.width, 64);
  EXPECT_EQ(png.height, 36);
  for (auto [x, y] : {std::pair{0, 0}, {63, 35}, {32, 18}}) EXPECT_TRUE(IsBlack(png.At(x, y)));
}

TEST_F(FrameMakerTest, PlacesAnUnscaledPictureAtTheTruncatedAnchorPixel) {
  // 101 pixels wide, anchored at its centre at x = 960: 50 columns left of the
  // anchor, 51 from it rightwards.
  auto png =
      Draw({PictureElement(SolidPicture(101, 11, {255, 0, 0}), 0.5, 0.5, "center")}, 1920, 60);
  // Half of 101 truncates to 50: columns 960 - 50 = 910 to 910 + 100 = 1010. Vertically the anchor
  // is 30 and half of 11 is 5, so rows 25 to 35 are red.
  EXPECT_EQ(RedColumns(png, 30), (std::pair{910, 1010}));
  EXPECT_TRUE(IsBlack(png.At(960, 24)));
  EXPECT_TRUE(IsRed(png.At(960, 25)));
  EXPECT_TRUE(IsRed(png.At(960, 35)));
  EXPECT_TRUE(IsBlack(png.At(960, 36)));
}

TEST_F(FrameMakerTest, ObjectAnchorsPickThePointOfThePicture) {
  struct Case {
    std::string anchor;
    int firstColumn;
    int firstRow;
  };
  // The canvas point is (100, 50). Bottom-right shifts the 10-pixel square by its full size to
  // (90, 40), top-center by half its width to x 95, and center-left by half its height to y 45;
  // unknown and empty anchors fall back to top-left.
  const Case cases[] = {{"top-left", 100, 50},    {"bottom-right", 90, 40}, {"top-center", 95, 50},
                        {"center-left", 100, 45}, {"nonsense", 100, 50},    {"", 100, 50}};
  for (const Case& c : cases) {
    auto png =
        Draw({PictureElement(SolidPicture(10, 10, {255, 0, 0}), 0.5, 0.5, c.anchor)}, 200, 100);
    // Row firstRow + 5 crosses the square's middle; then its top row must be red and the row above
    // it black.
    EXPECT_EQ(RedColumns(png, c.firstRow + 5).first, c.firstColumn) << c.anchor;
    EXPECT_TRUE(IsRed(png.At(c.firstColumn + 5, c.firstRow))) << c.anchor;
    EXPECT_TRUE(IsBlack(png.At(c.firstColumn + 5, c.firstRow - 1))) << c.anchor;
  }
}

TEST_F(FrameMakerTest, ScalesByTheSizeValuesKeepingTheAspect) {
  auto picture = SolidPicture(400, 100, {255, 0, 0});
  // 0.5 of 1920 makes the 400-pixel picture 960 wide, a factor of 2.4, so it covers columns 0 to
  // 959 and rows 0 to 239.
  auto video = Draw({PictureElement(picture, 0, 0, "top-left", {0.5})}, 1920, 300);
  EXPECT_EQ(RedColumns(video, 100), (std::pair{0, 959}));
  EXPECT_TRUE(IsRed(video.At(500, 239)));  // 100 rows scaled by 2.4
  EXPECT_TRUE(IsBlack(video.At(500, 241)));

  // The preview of a 1920 × 1080 project is 800 pixels wide: 400 there.
  models::Frame frame;
  frame.elements = {PictureElement(picture, 0, 0, "top-left", {0.5})};
  // The preview renders at the size CreatePreviewProjectSettings gives, 800 × 450 here, and the
  // width fraction follows that canvas: 0.5 × 800 = 400 pixels.
  auto preview = ReadPng(*maker.GenerateFrameToBytes(frame, Project(1920, 1080)));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width, 800);
  EXPECT_EQ(preview->height, 450);
  EXPECT_EQ(RedColumns(*preview, 50), (std::pair{0, 399}));

  // Sizes are passed through in turn over the event, like positions.
  struct Case {
    std::vector<double> widths;
    double progress;
    int lastColumn;
  };
  // With 0.2 and 0.8, progress 0.99 gives 0.2 + 0.6 × 0.99 = 0.794, a 794-pixel picture ending at
  // column 793. With three values, 0.75 falls halfway between 0.8 and 0.4, giving 0.6 and column
  // 599. A single value holds at any progress.
  const Case cases[] = {{{0.2, 0.8}, 0, 199},
                        {{0.2, 0.8}, 0.5, 499},
                        {{0.2, 0.8}, 0.99, 793},
                        {{0.2, 0.8, 0.4}, 0.75, 599},
                        {{0.3}, 0.9, 299}};
  for (const Case& c : cases) {
    auto element = PictureElement(picture, 0, 0, "top-left", c.widths);
    element.progress = c.progress;
    auto png = Draw({element}, 1000, 100);
    // A tolerance of one pixel absorbs rounding of the interpolated width.
    EXPECT_NEAR(RedColumns(png, 10).second, c.lastColumn, 1) << c.progress;
  }
}

TEST_F(FrameMakerTest, AZeroOrBrokenSizeDrawsNothingAndSparesTheOtherElements) {
  auto picture = SolidPicture(400, 100, {255, 0, 0});
  // Zero, NaN, negative and infinite widths are all treated as unusable.
  for (double width : {0.0, std::nan(""), -0.5, std::numeric_limits<double>::infinity()}) {
    auto png = Draw({PictureElement(picture, 0, 0, "top-left", {width}),
                     TextElement("OK", Style(60, "00FF00"))},
                    400, 200);
    // No red in row 10 shows the picture was skipped; Draw expecting success shows the frame did
    // not fail, and green in the middle row shows the caption listed after it was still drawn.
    EXPECT_EQ(RedColumns(png, 10).first, -1) << width;
    int green = 0;
    for (int x = 0; x < 400; ++x) green += png.At(x, 100).g > 200;
    EXPECT_GT(green, 5) << "the caption after a picture of width " << width;
  }
}

TEST_F(FrameMakerTest, DrawsInStackingOrderWithTiesInListOrder) {
  auto red = SolidPicture(100, 100, {255, 0, 0});
  auto blue = SolidPicture(100, 100, {0, 0, 255});
  // A square glyph at 80 pixels, centred, covers the middle of the 100-pixel canvas.
  auto caption = TextElement("■", Style(80, "00FF00", 1.0), 0.5, 0.5);
  caption.zIndex = 5;
  auto redOnTop = PictureElement(red, 0, 0, "top-left");
  redOnTop.zIndex = 2;
  auto blueBelow = PictureElement(blue, 0, 0, "top-left");
  blueBelow.zIndex = 1;
  // Listed caption first, then the pictures: the caption still shows on top,
  // and red (zIndex 2) covers blue (zIndex 1) although listed before it.
  auto png = Draw({caption, redOnTop, blueBelow}, 100, 100);
  // (5, 5) lies inside both pictures but outside the glyph, so only the red and blue order decides
  // it.
  EXPECT_TRUE(IsRed(png.At(5, 5)));
  const Rgba middle = png.At(50, 50);
  EXPECT_TRUE(middle.g > 200 && middle.r < 50)
      << int(middle.r) << "," << int(middle.g) << "," << int(middle.b);
  // Equal stacking orders keep the list order: the later one is on top.
  redOnTop.zIndex = blueBelow.zIndex = 0;
  png = Draw({redOnTop, blueBelow}, 100, 100);
  // With both at zIndex 0, blue, listed later, is drawn last.
  EXPECT_EQ(png.At(5, 5).b, 255);
}

TEST_F(FrameMakerTest, DrawsTheTextBackgroundAndAnOutlineUnderTheGlyphs) {
  auto style = Style(60, "FFFFFF", 0.8);
  style.backgroundColor = "0000FF";
  auto plain = Draw({TextElement("I", Style(60, "FFFFFF", 0.8))}, 400, 200);
  auto boxed = Draw({TextElement("I", style)}, 400, 200);
  // The box reaches around the glyph, not over the whole canvas.
  EXPECT_TRUE(IsBlack(plain.At(200 - 15, 100)));
  EXPECT_EQ(boxed.At(200 - 15, 100).b, 255);
  EXPECT_TRUE(IsBlack(boxed.At(5, 5)));

  style = Style(60, "FFFFFF", 0.8);
  style.borderWidth = 4;
  style.borderColor = "FF0000";
  auto outlined = Draw({TextElement("I", style)}, 400, 200);
  // Outline pixels are counted as red, glyph pixels as near-white.
  int red = 0, white = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) {
      const Rgba p = outlined.At(x, y);
      red += IsRed(p);
      white += p.r > 250 && p.g > 250 && p.b > 250;
    }
  }
  int plainWhite = 0;
  for (int y = 0; y < 200; ++y) {
    // The plain frame is white on black, so its green channel alone marks the glyph.
    for (int x = 0; x < 400; ++x) plainWhite += plain.At(x, y).g > 250;
  }
  EXPECT_GT(red, 200);                              // a ring of 4 pixels around the stem
  // Within 10 % of the plain count, the glyph keeps its fill, so the outline lies under the
  // letters rather than over them.
  EXPECT_NEAR(white, plainWhite, plainWhite / 10);  // the letter itself stays whole
}

TEST_F(FrameMakerTest, ARegionHoldsThePixelsOfThatPartOfTheWholeCanvas) {
  // Scaled from the project to a smaller canvas: a stretched picture, half
  // transparent over another, an outlined caption on a box and a faded one.
  auto outlined = Style(48, "FFFF00", 0.5);
  outlined.borderWidth = 3;
  outlined.borderColor = "0000FF";
  outlined.backgroundColor = "204060";
  auto faded = TextElement("Faded words", Style(36, "FFFFFF", 0.3), 0.3, 0.7);
  faded.effect.opacity = 0.5;
  // The copy gets its own pixel buffer, so overwriting it leaves the stored solid picture alone.
  auto half = std::make_shared<models::Picture>(*SolidPicture(10, 10, {0, 0, 0}));
  // 100 words cover the 10 × 10 pixels at four bytes each; hasAlpha must be set for the coverage
  // to be honoured.
  for (uint32_t& word : std::span(reinterpret_cast<uint32_t*>(half->pixels.data()), 100))
    word = 0x80008000u;
  half->hasAlpha = true;
  models::Frame frame;
  frame.elements = {
      PictureElement(SolidPicture(37, 23, {200, 30, 10}), 0.1, 0.2, "top-left", {0.6}),
      PictureElement(half, 0.45, 0.35, "center", {0.3}),
      TextElement("Outlined", outlined, 0.5, 0.5), faded};
  // The whole 800 × 450 canvas, scaled from the 1280 × 720 project, is the reference each region
  // must match.
  auto whole = maker.DrawFrame(frame, 1280, 720, 800, 450);
  ASSERT_TRUE(whole) << whole.error().Text();
  const auto* pixels = reinterpret_cast<const uint32_t*>(whole->data());
  // stride is in bytes, so dividing by four gives the pixel words per row, which may exceed the
  // width.
  const int wholeRow = whole->stride() / 4;
  struct Case {
    render::CanvasRegion region;
    render::CanvasRegion drawn;  // once clamped to the canvas
  };
  // Regions inside the canvas come back unchanged. {-20, 400, 100, 100} is clamped to x 0 to 80
  // and y 400 to 450, giving 80 × 50; {790, -5, 30, 10} keeps x 790 to 800 and y 0 to 5, giving 10
  // × 5.
  for (const Case& c :
       {Case{{250, 180, 300, 90}, {250, 180, 300, 90}},
        Case{{131, 287, 117, 61}, {131, 287, 117, 61}}, Case{{0, 0, 800, 450}, {0, 0, 800, 450}},
        Case{{-20, 400, 100, 100}, {0, 400, 80, 50}}, Case{{790, -5, 30, 10}, {790, 0, 10, 5}}}) {
    SCOPED_TRACE(std::to_string(c.region.x) + "," + std::to_string(c.region.y));
    auto part = maker.DrawFrameRegion(frame, 1280, 720, 800, 450, c.region);
    ASSERT_TRUE(part) << part.error().Text();
    ASSERT_EQ(part->width(), c.drawn.width);
    ASSERT_EQ(part->height(), c.drawn.height);
    int differing = 0, coloured = 0;
    for (int y = 0; y < c.drawn.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(part->data() + static_cast<ptrdiff_t>(y) *
                                                                             part->stride());
      for (int x = 0; x < c.drawn.width; ++x) {
        const uint32_t expected = pixels[(c.drawn.y + y) * wholeRow + c.drawn.x + x];
        // Only the low 24 bits of each pixel word are compared; the top byte is ignored.
        differing += (row[x] & 0xFFFFFF) != (expected & 0xFFFFFF);
        coloured += (expected & 0xFFFFFF) != 0;
      }
    }
    EXPECT_EQ(differing, 0);
    // Only the first region is known to cover the caption; counting coloured pixels rules out a
    // match between two black images.
    if (c.region.x == 250) {
      EXPECT_GT(coloured, 1000);  // the region shows the caption, not black alone
    }
  }
  // A region starting at x = 800 shares no pixel with an 800-wide canvas, so it is refused instead
  // of being clamped to nothing.
  auto outside = maker.DrawFrameRegion(frame, 1280, 720, 800, 450, {800, 0, 10, 10});
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().Text().find("outside the canvas"), std::string::npos);
}

TEST_F(FrameMakerTest, ThePreviewIsTheVideoFrameScaledDown) {
  // A 1600 × 900 project previewed at 800 × 450: a 96-pixel caption and an
  // unscaled picture take the same share of both.
  auto photo = PictureElement(SolidPicture(320, 180, {255, 0, 0}), 0.25, 0.25, "center");
  auto caption =
      TextElement("The preview is the video 字幕も同じ", Style(96, "FFFFFF", 0.5), 0.5, 0.75);
  models::Frame frame;
  frame.elements = {photo, caption};
  auto video = ReadPng(*maker.GenerateFrameInternal(frame, 1600, 900));
  auto preview = ReadPng(*maker.GenerateFrameToBytes(frame, Project(1600, 900)));
  ASSERT_TRUE(video && preview);
  ASSERT_EQ(preview->width, 800);
  // Bounding boxes of the red picture and of the white text, in fractions.
  struct Box {
    // The box starts inverted, so the first hit sets all four edges; right stays -1 when nothing
    // matched, which the ASSERT_GE below catches.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  };
  const auto bounds = [](const DecodedPng& png, auto inside) {
    Box box;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        if (!inside(png.At(x, y))) continue;
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
      }
    }
    return box;
  };
  const auto red = [](Rgba p) { return p.r > 200 && p.g < 60; };
  const auto white = [](Rgba p) { return p.r > 128 && p.g > 128 && p.b > 128; };
  for (auto inside : {std::function<bool(Rgba)>(red), std::function<bool(Rgba)>(white)}) {
    const Box big = bounds(*video, inside), small = bounds(*preview, inside);
    ASSERT_GE(big.right, 0);
    // The preview is half the video on each axis, so every edge of both boxes halves, within two
    // pixels.
    EXPECT_NEAR(small.left, big.left / 2.0, 2);
    EXPECT_NEAR(small.right, big.right / 2.0, 2);
    EXPECT_NEAR(small.top, big.top / 2.0, 2);
    EXPECT_NEAR(small.bottom, big.bottom / 2.0, 2);
  }
}

// The number of separate bands of rows holding ink, and whether any ink lies
// outside the columns [left, right].
std::pair<int, bool> InkBands(const DecodedPng& png, int left, int right) {
  int bands = 0;
  bool inkOutside = false;
  bool previous = false;
  for (int y = 0; y < png.height; ++y) {
    bool row = false;
    for (int x = 0; x < png.width; ++x) {
      // Any pixel other than opaque black counts as ink, anti-aliased edges included.
      if (IsBlack(png.At(x, y))) continue;
      row = true;
      if (x < left || x > right) inkOutside = true;
    }
    if (row && !previous) ++bands;
    previous = row;
  }
  return {bands, inkOutside};
}

TEST_F(FrameMakerTest, CaptionsInEveryLanguageStayInsideTheirBox) {
  struct Case {
    std::string text;
    int lines;
  };
  // A 400-pixel box (0.5 of 800) at 40 pixels, lines 1.5 apart.
  const Case cases[] = {
      {"A caption in English that wraps at spaces", 2},
      {"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。", 4},
      {"zelkで動画を作ろう。Make a video with zelk!", 3},
      {"https://example.com/a/very/long/address/that/does/not/fit", 4},
      {"一行目\nsecond line", 2},
  };
  for (const Case& c : cases) {
    auto style = Style(40, "FFFFFF", 0.5, 1.5, "center");
    auto png = Draw({TextElement(c.text, style, 0.5, 0.5)}, 800, 400);
    // A 400-pixel box centred on the 800-pixel canvas spans columns 200 to 600.
    const auto [bands, outside] = InkBands(png, 200, 600);
    EXPECT_EQ(bands, c.lines) << c.text;
    EXPECT_FALSE(outside) << c.text;
  }
}

TEST_F(FrameMakerTest, DrawsAtOwnSizeWithoutAUsableSizeRule) {
  auto picture = SolidPicture(40, 10, {255, 0, 0});
  // Empty values, a missing config and another size type all leave the rule unusable, like no rule
  // at all; each draws the 40 × 10 picture at its own size, columns 0 to 39.
  auto noValues = PictureElement(picture, 0, 0, "top-left", {0.5});
  noValues.size.keepAspectByFrameWidth->values.clear();
  auto noConfig = PictureElement(picture, 0, 0, "top-left", {0.5});
  noConfig.size.keepAspectByFrameWidth.reset();
  auto otherType = PictureElement(picture, 0, 0, "top-left", {0.5});
  otherType.size.type = "fixed";
  for (const auto& element :
       {noValues, noConfig, otherType, PictureElement(picture, 0, 0, "top-left")}) {
    auto png = Draw({element}, 400, 40);
    EXPECT_EQ(RedColumns(png, 5), (std::pair{0, 39}));
  }
}

TEST_F(FrameMakerTest, BlendsTransparentPicturesOverEarlierElements) {
  auto red = SolidPicture(10, 10, {255, 0, 0});
  auto half = std::make_shared<models::Picture>(*SolidPicture(10, 10, {0, 0, 0}));
  auto* words = reinterpret_cast<uint32_t*>(half->pixels.data());
  for (int i = 0; i < 100; ++i) words[i] = 0x80000080u;  // blue at half coverage, premultiplied
  half->hasAlpha = true;
  auto png =
      Draw({PictureElement(red, 0, 0, "top-left"), PictureElement(half, 0, 0, "top-left")}, 20, 20);
  const Rgba p = png.At(5, 5);
  // Half coverage lets through 255 × (255 - 128) / 255 ≈ 127 of the red below, and blue adds its
  // premultiplied 128; the opaque canvas keeps alpha at 255.
  EXPECT_NEAR(p.r, 127, 2);
  EXPECT_NEAR(p.b, 128, 2);
  EXPECT_EQ(p.a, 255);
}

TEST_F(FrameMakerTest, DrawsTextInItsColourInsideItsBox) {
  auto style = Style(60, "00ff00", 0.5, 1.0, "left", {0, 0});
  auto png = Draw({TextElement("Hello", style, 0.1, 0.1)}, 400, 200);
  int green = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 400; ++x) {
      const Rgba p = png.At(x, y);
      // Only pure green pixels are counted, as blended glyph edges would not match exactly.
      if (p.g > 200 && p.r == 0 && p.b == 0) {
        ++green;
        // The box starts at 0.1 × 400 = 40 and 0.1 × 200 = 20; below, the rows allow one 60-pixel
        // line plus 20 rows of slack.
        EXPECT_GE(x, 40);  // left edge of the box
        EXPECT_GE(y, 20);  // top of the block
        EXPECT_LT(y, 20 + 60 + 20);
      }
    }
  }
  EXPECT_GT(green, 200);
}

TEST_F(FrameMakerTest, UpperAndLowerCaseColoursDrawTheSame) {
  auto lower = Draw({TextElement("Ab", Style(40, "a0b1c2"))}, 200, 100);
  auto upper = Draw({TextElement("Ab", Style(40, "A0B1C2"))}, 200, 100);
  // Both frames hold the letters in that colour: two empty frames would be equal too.
  int coloured = 0;
  for (int y = 0; y < lower.height; ++y) {
    for (int x = 0; x < lower.width; ++x) {
      const Rgba p = lower.At(x, y);
      coloured += p.r == 0xa0 && p.g == 0xb1 && p.b == 0xc2;
    }
  }
  EXPECT_GT(coloured, 100);
  // The whole RGBA buffers must match byte for byte.
  EXPECT_EQ(lower.rgba, upper.rgba);
}

TEST_F(FrameMakerTest, RefusesBadColoursWithNestedMessages) {
  struct Case {
    std::string color;
    std::string error;
  };
  // Length is checked first, even for a leading "#", then each two-digit pair in turn. In "00+100"
  // the green pair "+1" is refused, so a sign is not accepted as a digit.
  const Case cases[] = {
      {"#FFFFFF",
       "failed to draw text element: failed to set text color: invalid color format: #FFFFFF "
       "(expected 6 characters)"},
      {"",
       "failed to draw text element: failed to set text color: invalid color format:  (expected 6 "
       "characters)"},
      {"FFFFF",
       "failed to draw text element: failed to set text color: invalid color format: FFFFF "
       "(expected 6 characters)"},
      {"GG0000",
       "failed to draw text element: failed to set text color: failed to parse red component: "},
      {"00+100",
       "failed to draw text element: failed to set text color: failed to parse green component: "},
      {"0000zz",
       "failed to draw text element: failed to set text color: failed to parse blue component: "},
  };
  for (const Case& c : cases) {
    models::Frame frame;
    frame.elements = {TextElement("x", Style(20, c.color))};
    auto png = maker.GenerateFrameInternal(frame, 100, 100);
    ASSERT_FALSE(png) << c.color;
    // Only the prefix is compared, as the message may continue with text from the failed parse.
    EXPECT_EQ(png.error().Text().substr(0, c.error.size()), c.error);
  }
  // An empty text is not drawn, so its colour is never read.
  models::Frame empty;
  // "#bad" would fail the length check if it were ever parsed.
  empty.elements = {TextElement("", Style(20, "#bad"))};
  EXPECT_TRUE(maker.GenerateFrameInternal(empty, 10, 10));
}

TEST_F(FrameMakerTest, ShrinksThePreviewCanvasToAtMost800Pixels) {
  struct Case {
    models::VideoConfig in;
    int64_t width, height;
  };
  // The longer side is cut to 800 and the other scaled to match; smaller sizes are kept. 801 × 1
  // gives 1 × 800 / 801, which truncates to 0, and fps is copied unchanged.
  const Case cases[] = {{{1920, 1080, 30}, 800, 450}, {{1080, 1920, 30}, 450, 800},
                        {{640, 480, 30}, 640, 480},   {{800, 800, 30}, 800, 800},
                        {{801, 1, 30}, 800, 0},       {{1280, 720, 5}, 800, 450}};
  for (const Case& c : cases) {
    const auto preview = FrameMaker::CreatePreviewProjectSettings(c.in);
    EXPECT_EQ(preview.width, c.width);
    EXPECT_EQ(preview.height, c.height);
    EXPECT_EQ(preview.fps, c.in.fps);
  }
}

TEST_F(FrameMakerTest, AZeroSizedPreviewFailsToEncode) {
  // The zero-height preview from 801 × 1 only fails when it is encoded.
  auto png = maker.GenerateFrameToBytes({}, Project(801, 1));
  ASSERT_FALSE(png);
  // rfind with position 0 returning 0 means the message starts with that prefix.
  EXPECT_EQ(png.error().Text().rfind("failed to encode frame image: ", 0), 0u)
      << png.error().Text();
}

TEST_F(FrameMakerTest, WritesTheFrameFileAndReportsSaveFailures) {
  TempFolder folder;
  const std::string path = folder / "Frame01.png";
  // The file is pre-filled with more bytes than the PNG holds, so it decodes only if saving
  // truncates it.
  WriteFile(path, std::string(100000, 'x'));  // truncated, not appended to
  ASSERT_TRUE(maker.GenerateFrame({}, Project(32, 16), path));
  auto png = ReadPng(ReadFile(path));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 32);

  // The missing subfolder is not created, so opening the file fails.
  auto failed = maker.GenerateFrame({}, Project(32, 16), folder / "missing/Frame01.png");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text().rfind("failed to save frame image: failed to create file: ", 0),
            0u);
}

}  // namespace
}  // namespace zelk::rendering_test
