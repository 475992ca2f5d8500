// Transitions and easing from the timeline to the pixels: the frame calculator
// gives each element its effect, the frame maker draws it.
#include <gtest/gtest.h>

#include <cmath>

#include "backend/domain/models/easing.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/frame_pipeline.h"
#include "tests/support/fixed_pictures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

using render::FrameCalculator;
using render::FrameMaker;

// Blue is given only its first three channels, like red.
const Rgba kRed{255, 0, 0};
const Rgba kBlue{0, 0, 255};

// The calculator and maker share one FixedPictures store, so a picture added through AddPicture
// can be found by both.
class TransitionsTest : public ::testing::Test {
 protected:
  // A picture the size of the frame, shown whole.
  void AddPicture(const std::string& id, Rgba color, int width = 200, int height = 100) {
    // The value returned by pictures->Add is what the image record refers to.
    resources.resources.push_back(
        ImageRecord(id, pictures->Add(SolidPicture(width, height, color))));
  }

  // On a failure the error is recorded and an empty Frame is returned, so the test goes on and
  // fails at its own checks.
  models::Frame At(double t, const models::TimelineData& timeline) {
    auto frame = calculator.CalculateFrameAtTime(t, resources, timeline, video);
    EXPECT_TRUE(frame) << frame.error().Text();
    return frame ? *frame : models::Frame{};
  }

  // Draws at the video's size and decodes the PNG; any failure yields an empty DecodedPng after
  // recording it.
  DecodedPng Draw(double t, const models::TimelineData& timeline) {
    auto png = maker.GenerateFrameInternal(At(t, timeline), video.width, video.height);
    EXPECT_TRUE(png) << png.error().Text();
    auto decoded = ReadPng(png ? *png : std::string());
    EXPECT_TRUE(decoded);
    return decoded ? *decoded : DecodedPng{};
  }

  // The first and last columns of a row (or rows of a column) where `is`
  // holds; -1 when nowhere.
  template <class Test>
  static std::pair<int, int> Span(const DecodedPng& png, bool alongRow, int at, Test is) {
    // Example: a row red from x = 0 to 99 gives {0, 99}.
    int first = -1, last = -1;
    const int length = alongRow ? png.width : png.height;
    for (int i = 0; i < length; ++i) {
      if (is(alongRow ? png.At(i, at) : png.At(at, i))) {
        if (first < 0) first = i;
        last = i;
      }
    }
    return {first, last};
  }

  // A full-frame image event from 0 to 4 s with these entries.
  static models::Event FullFrame(std::vector<models::ImageResource> entries) {
    // Sized to the full frame width, so a 200 × 100 picture covers the whole 200 × 100 frame.
    return SizedByFrameWidth(ImageEvent(0.0, 4.0, std::move(entries)), 1.0);
  }

  std::shared_ptr<test_support::FixedPictures> pictures =
      std::make_shared<test_support::FixedPictures>();
  FrameCalculator calculator{pictures};
  FrameMaker maker{pictures};
  // Width 200, height 100, 30 frames per second.
  models::VideoConfig video{200, 100, 30};
  models::ResourcesData resources;
};

// The margins of 5 allow for rounding in blending.
bool IsRed(Rgba p) { return p.r > 250 && p.g < 5 && p.b < 5; }
bool IsBlue(Rgba p) { return p.b > 250 && p.r < 5 && p.g < 5; }

// A one-second fade in gives red = 255 × t, about 64 at 0.25 s and 128 at 0.5 s. It is checked at
// two corners and the centre.
TEST_F(TransitionsTest, ARedPictureFadesInOverBlack) {
  AddPicture("red", kRed);
  const auto timeline =
      Timeline({WithTransitions(FullFrame({ImageEntry("red")}), Change("fade", 1.0))});
  struct Case {
    double t;
    int red;
  };
  for (const Case& c :
       {Case{0, 0}, Case{0.25, 64}, Case{0.5, 128}, Case{1.0, 255}, Case{3.0, 255}}) {
    const DecodedPng png = Draw(c.t, timeline);
    for (auto [x, y] : {std::pair{0, 0}, {100, 50}, {199, 99}}) {
      const Rgba p = png.At(x, y);
      EXPECT_NEAR(p.r, c.red, 2) << "at " << c.t << " s";
      EXPECT_EQ(p.g + p.b, 0) << "at " << c.t << " s";
    }
  }
}

// While both layers are drawn the frame holds two elements, and at 2.5 s only blue remains.
TEST_F(TransitionsTest, ACrossfadeMixesBothPicturesAtItsMiddle) {
  AddPicture("red", kRed);
  AddPicture("blue", kBlue);
  // Centred on the second entry's start: from 1.5 s to 2.5 s.
  const auto timeline = Timeline({FullFrame(
      {ImageEntry("red"), WithTransition(ImageEntry("blue", 2.0), Change("crossfade", 1.0))})});
  EXPECT_TRUE(IsRed(Draw(1.49, timeline).At(100, 50)));
  const DecodedPng middle = Draw(2.0, timeline);
  for (int x : {10, 190}) {
    const Rgba p = middle.At(x, 50);
    EXPECT_NEAR(p.r, 128, 2) << x;
    EXPECT_NEAR(p.b, 128, 2) << x;
    EXPECT_EQ(p.g, 0);
  }
  // Three quarters gives red 0.25 × 255 ≈ 64 and blue 0.75 × 255 ≈ 191.
  const DecodedPng late = Draw(2.25, timeline);  // three quarters through
  EXPECT_NEAR(late.At(100, 50).r, 64, 2);
  EXPECT_NEAR(late.At(100, 50).b, 191, 2);
  EXPECT_TRUE(IsBlue(Draw(2.5, timeline).At(100, 50)));
  EXPECT_EQ(At(2.0, timeline).elements.size(), 2u);
  EXPECT_EQ(At(2.5, timeline).elements.size(), 1u);
}

TEST_F(TransitionsTest, ACrossfadeBetweenPicturesOfDifferentShapesIsAMixOfTheTwoLayers) {
  // Red covers the frame; blue only its left half, either as a smaller
  // picture or as a frame-sized one transparent on the right (both at their
  // own size). Where only red lies it fades out over black, it does not stay
  // whole.
  AddPicture("red", kRed);
  AddPicture("small", kBlue, 100, 100);
  // The stride is in bytes, so stride / 4 counts 32-bit pixels per row, and a zero word is fully
  // transparent.
  auto halfClear = std::make_shared<models::Picture>(*SolidPicture(200, 100, kBlue));
  auto* words = reinterpret_cast<uint32_t*>(halfClear->pixels.data());
  for (int y = 0; y < 100; ++y) {
    for (int x = 100; x < 200; ++x)
      words[y * halfClear->stride / 4 + x] = 0;  // premultiplied transparent
  }
  // Marks the picture as carrying alpha so its clear half is blended rather than drawn opaque.
  halfClear->hasAlpha = true;
  resources.resources.push_back(ImageRecord("clear", pictures->Add(halfClear)));
  for (const std::string blue : {"small", "clear"}) {
    // Without FullFrame the pictures keep their own sizes. So at x = 150 only red lies, and it
    // shows at half strength over black.
    const auto timeline = Timeline({ImageEvent(
        0.0, 4.0,
        {ImageEntry("red"), WithTransition(ImageEntry(blue, 2.0), Change("crossfade", 1.0))})});
    const DecodedPng middle = Draw(2.0, timeline);
    const Rgba both = middle.At(50, 50), redOnly = middle.At(150, 50);
    EXPECT_NEAR(both.r, 128, 2) << blue;
    EXPECT_NEAR(both.b, 128, 2) << blue;
    EXPECT_NEAR(redOnly.r, 128, 2) << blue;
    EXPECT_EQ(redOnly.b, 0) << blue;
  }
}

// At 0.5 s into a one-second slide the edge sits at the frame's middle: column 100 of 200 across,
// or row 50 of 100 down.
TEST_F(TransitionsTest, ASlidePutsTheEdgeAtHalfTheFrameAtItsMiddle) {
  AddPicture("red", kRed);
  struct Case {
    std::string type;
    bool alongRow;
    std::pair<int, int> red;
  };
  const Case cases[] = {{"slide-left", true, {0, 99}},
                        {"slide-right", true, {100, 199}},
                        {"slide-up", false, {0, 49}},
                        {"slide-down", false, {50, 99}}};
  for (const Case& c : cases) {
    const auto timeline =
        Timeline({WithTransitions(FullFrame({ImageEntry("red")}), Change(c.type, 1.0))});
    const DecodedPng png = Draw(0.5, timeline);
    EXPECT_EQ(Span(png, c.alongRow, c.alongRow ? 50 : 100, IsRed), c.red) << c.type;
    // Leaving is entering played backwards: half-way out at 0.5 s before the end.
    const auto out = Timeline(
        {WithTransitions(FullFrame({ImageEntry("red")}), std::nullopt, Change(c.type, 1.0))});
    // Leaving is checked at 3.5 s, half a second before the 4 s event ends.
    EXPECT_EQ(Span(Draw(3.5, out), c.alongRow, c.alongRow ? 50 : 100, IsRed), c.red)
        << c.type << " out";
  }
  // Between entries the incoming picture pushes the outgoing one out.
  AddPicture("blue", kBlue);
  // At the crossfade's centre the two pictures split the row at column 100.
  const auto pushed = Timeline({FullFrame(
      {ImageEntry("red"), WithTransition(ImageEntry("blue", 2.0), Change("slide-left", 1.0))})});
  const DecodedPng png = Draw(2.0, pushed);
  EXPECT_EQ(Span(png, true, 50, IsBlue), (std::pair{0, 99}));
  EXPECT_EQ(Span(png, true, 50, IsRed), (std::pair{100, 199}));
}

// A wipe shows the fraction done. At 0.25 s, wipe-left shows 50 of 200 columns (0–49) and
// wipe-right shows 150–199. At 0.75 s, wipe-down shows 75 rows (25–99). Leaving, 3.75 s leaves a
// quarter shown and 3.5 s leaves a half.
TEST_F(TransitionsTest, AWipeEdgeMovesSteadilyAcrossTheElement) {
  AddPicture("red", kRed);
  struct Case {
    std::string type;
    bool in;
    double t;
    bool alongRow;
    std::pair<int, int> red;
  };
  const Case cases[] = {
      {"wipe-left", true, 0.25, true, {0, 49}},  {"wipe-right", true, 0.25, true, {150, 199}},
      {"wipe-up", true, 0.5, false, {0, 49}},    {"wipe-down", true, 0.75, false, {25, 99}},
      {"wipe-left", false, 3.75, true, {0, 49}}, {"wipe-right", false, 3.5, true, {100, 199}},
  };
  for (const Case& c : cases) {
    const auto change = Change(c.type, 1.0);
    const auto timeline = Timeline({WithTransitions(FullFrame({ImageEntry("red")}),
                                                    c.in ? std::optional(change) : std::nullopt,
                                                    c.in ? std::nullopt : std::optional(change))});
    EXPECT_EQ(Span(Draw(c.t, timeline), c.alongRow, c.alongRow ? 50 : 100, IsRed), c.red)
        << c.type << " at " << c.t;
  }
  // Between entries the edge reveals the incoming picture over the other.
  AddPicture("blue", kBlue);
  const auto wiped = Timeline({FullFrame(
      {ImageEntry("red"), WithTransition(ImageEntry("blue", 2.0), Change("wipe-right", 1.0))})});
  const DecodedPng png = Draw(2.0, wiped);
  EXPECT_EQ(Span(png, true, 50, IsRed), (std::pair{0, 99}));
  EXPECT_EQ(Span(png, true, 50, IsBlue), (std::pair{100, 199}));
}

// A scale of 0.9 gives 180 × 90 about the centre: columns 10–189 and rows 5–94. Half opacity puts
// red near 128, inside the `faded` test's range.
TEST_F(TransitionsTest, AZoomGrowsFromFourFifthsAboutTheCentreWhileFadingIn) {
  AddPicture("red", kRed);
  const auto timeline =
      Timeline({WithTransitions(FullFrame({ImageEntry("red")}), Change("zoom", 1.0))});
  // Half-way: the eased scale is 0.9 and the opacity a half.
  const DecodedPng png = Draw(0.5, timeline);
  const auto faded = [](Rgba p) { return p.r > 100 && p.r < 160; };
  EXPECT_EQ(Span(png, true, 50, faded), (std::pair{10, 189}));
  EXPECT_EQ(Span(png, false, 100, faded), (std::pair{5, 94}));
}

TEST_F(TransitionsTest, ATextFadesOut) {
  const auto caption = TextEvent(0.0, 2.0, "■", Style(80, "00FF00", 1.0));
  const auto timeline = Timeline({WithTransitions(caption, std::nullopt, Change("fade", 1.0))});
  // Takes the greatest green in the whole frame, so soft glyph edges do not affect the reading.
  const auto brightest = [](const DecodedPng& png) {
    int green = 0;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) green = std::max<int>(green, png.At(x, y).g);
    }
    return green;
  };
  struct Case {
    double t;
    int green;
  };
  for (const Case& c : {Case{0.5, 255}, Case{1.0, 255}, Case{1.5, 128}, Case{1.75, 64}}) {
    EXPECT_NEAR(brightest(Draw(c.t, timeline)), c.green, 2) << c.t;
  }
}

// The expected values follow the cubic curves. Ease-in is t³: 0.015625 and 0.421875. Ease-out is 1
// − (1 − t)³. Ease-in-out is 4t³ below one half, giving 0.0625, and mirrored above it, giving
// 0.9375. An empty name eases linearly.
TEST_F(TransitionsTest, EasingFollowsTheCubicCurveInEverySegment) {
  struct Case {
    std::string easing;
    double quarter, threeQuarters;
  };
  const Case cases[] = {{"linear", 0.25, 0.75},
                        {"", 0.25, 0.75},
                        {"ease-in", 0.015625, 0.421875},
                        {"ease-out", 0.578125, 0.984375},
                        {"ease-in-out", 0.0625, 0.9375}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(domain::models::Ease(c.easing, 0.25), c.quarter) << c.easing;
    EXPECT_DOUBLE_EQ(domain::models::Ease(c.easing, 0.75), c.threeQuarters) << c.easing;
    // Positions (0,0) → (1,0) → (1,1) over 8 s: each segment 4 s, eased within itself.
    auto event =
        WithEasing(ImageEvent(0.0, 8.0, {ImageEntry("x")},
                              {{0, 0, std::nullopt}, {1, 0, std::nullopt}, {1, 1, std::nullopt}}),
                   c.easing);
    // Widths 0.2, 0.6 and 0.6 of the frame follow the three positions. So one second in, the width
    // is 0.2 + 0.4 × the eased quarter.
    event.image->size.type = "keepAspectByFrameWidth";
    event.image->size.keepAspectByFrameWidth =
        models::KeepAspectByFrameWidthConfig{{{0.2}, {0.6}, {0.6}}};
    const auto timeline = Timeline({event});
    // Eight seconds over three positions gives two four-second segments. Times 1 and 3 are a
    // quarter and three quarters into the first, times 5 and 7 into the second.
    const auto position = [&](double t) { return At(t, timeline).elements.at(0).drawPosition; };
    EXPECT_NEAR(position(1).x, c.quarter, 1e-12) << c.easing;
    EXPECT_NEAR(position(3).x, c.threeQuarters, 1e-12) << c.easing;
    EXPECT_NEAR(position(5).y, c.quarter, 1e-12) << c.easing;
    EXPECT_NEAR(position(7).y, c.threeQuarters, 1e-12) << c.easing;
    const auto element = At(1, timeline).elements.at(0);
    EXPECT_NEAR(*render::DrawnWidthFraction(element), 0.2 + 0.4 * c.quarter, 1e-12) << c.easing;
  }
}

TEST_F(TransitionsTest, TransitionsThatDoNotFitAreShortenedAndWarnedOfNeverFailing) {
  AddPicture("red", kRed);
  AddPicture("blue", kBlue);
  // 1.5 s in and 1 s out on a 2 s event: 1.2 s and 0.8 s.
  const auto both = Timeline(
      {WithTransitions(TextEvent(1.0, 3.0, "x"), Change("fade", 1.5), Change("fade", 1.0))});
  // Both transitions are scaled by 2 / 2.5 = 0.8. At 1.6 s the 1.2 s fade in is half done, and at
  // 2.6 s the 0.8 s fade out has 0.4 s left.
  auto frame = At(1.6, both);
  ASSERT_EQ(frame.elements.size(), 1u);
  EXPECT_NEAR(frame.elements[0].effect.opacity, 0.5, 1e-9);
  EXPECT_NEAR(At(2.6, both).elements[0].effect.opacity, 0.5, 1e-9);
  EXPECT_EQ(frame.elements[0].warnings,
            std::vector<std::string>{
                "the text event at 00:00:01.000: the transitions (in 1.5 s and out 1 s) last "
                "longer than the event (2 s) and are shortened to 1.2 s and 0.8 s"});

  // A crossfade of 2 s between pictures 1 s apart takes half of each side; a
  // change on the first picture has nothing to change from.
  const auto entries =
      Timeline({FullFrame({WithTransition(ImageEntry("red"), Change("crossfade", 0.5)),
                           WithTransition(ImageEntry("blue", 1.0), Change("crossfade", 2.0)),
                           ImageEntry("red", 2.0)})});
  frame = At(0.75, entries);
  ASSERT_EQ(frame.elements.size(), 2u);
  // Before 0.5 s only the first picture is drawn, so at 0.1 s the frame holds one element.
  EXPECT_NEAR(frame.elements[1].effect.opacity, 0.25, 1e-9);  // the window is 0.5 s to 1.5 s
  EXPECT_EQ(frame.elements[1].warnings,
            (std::vector<std::string>{"the image event at 00:00:00.000, picture 1: the crossfade "
                                      "has no picture before it to change from and "
                                      "is left out",
                                      "the image event at 00:00:00.000, picture 2: the crossfade "
                                      "of 2 s does not fit between the pictures "
                                      "and is shortened to 1 s"}));
  EXPECT_EQ(At(0.1, entries).elements.size(), 1u);
  // The whole video is still computed, and a rendering says each warning once.
  auto frames = calculator.CalculateFrames(resources, entries, video);
  ASSERT_TRUE(frames) << frames.error().Text();
  // Four seconds at 30 frames per second is 120 frames.
  EXPECT_EQ(frames->size(), 120u);
  auto plan = render::PlanFrames(calculator, resources, entries, video);
  ASSERT_TRUE(plan);
  // The plan lists each warning once even though many frames carry them.
  EXPECT_EQ(plan->warnings, frame.elements[1].warnings);
}

TEST_F(TransitionsTest, RepeatedFramesAreFoundBetweenTransitions) {
  AddPicture("red", kRed);
  AddPicture("blue", kBlue);
  video.fps = 10;
  // Faded in for 0.25 s, a crossfade from 1.75 s to 2.25 s, faded out over
  // the last 0.25 s: every frame inside them differs, the rest repeat.
  const auto timeline = Timeline(
      {WithTransitions(FullFrame({ImageEntry("red"), WithTransition(ImageEntry("blue", 2.0),
                                                                    Change("crossfade", 0.5))}),
                       Change("fade", 0.25), Change("fade", 0.25))});
  auto plan = render::PlanFrames(calculator, resources, timeline, video);
  ASSERT_TRUE(plan) << plan.error().Text();
  // Four seconds at 10 frames per second is 40 frames.
  EXPECT_EQ(plan->frameCount, 40);
  // Each entry starts a run of identical frames. Frames 0–2 fall in the 0.25 s fade in, and 3
  // starts steady red. Frames 18–22 lie in the crossfade from 1.75 s to 2.25 s, and 23 starts
  // steady blue. Frames 38 and 39 fall in the fade out.
  EXPECT_EQ(plan->runStarts, (std::vector<int64_t>{0, 1, 2, 3, 18, 19, 20, 21, 22, 23, 38, 39}));
  EXPECT_TRUE(plan->warnings.empty());
}

TEST_F(TransitionsTest, AnAnimationKeepsPlayingWhileTheNextPictureCrossfadesIn) {
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) {
    ids.push_back("f" + std::to_string(i));
    AddPicture(ids.back(), kRed);
  }
  resources.resources.push_back(LinearAnimationRecord("anim", ids));
  AddPicture("blue", kBlue);
  // Four pictures a second over 0–2 s, then a 1 s crossfade centred on 2 s:
  // after 2 s the animation goes on (f0 at 2.0 s, f1 at 2.25 s).
  const auto timeline = Timeline({FullFrame(
      {LoopEntry("anim", 2), WithTransition(ImageEntry("blue", 2.0), Change("crossfade", 1.0))})});
  const auto shown = [&](double t) {
    std::vector<std::string> out;
    for (const auto& element : At(t, timeline).elements) out.push_back(element.resource.id);
    return out;
  };
  // At four pictures a second, 1.8 s is picture 7, shown as f3. Then 2.1 s is picture 8, shown as
  // f0, and 2.3 s is picture 9, shown as f1.
  EXPECT_EQ(shown(1.8), (std::vector<std::string>{"f3", "blue"}));
  EXPECT_EQ(shown(2.1), (std::vector<std::string>{"f0", "blue"}));
  EXPECT_EQ(shown(2.3), (std::vector<std::string>{"f1", "blue"}));
}

TEST_F(TransitionsTest, WithoutTransitionsTheElementsKeepThePlainEffect) {
  AddPicture("red", kRed);
  const auto timeline = Timeline({FullFrame({ImageEntry("red")}), TextEvent(0.0, 4.0, "x")});
  // 3.99 s stays just inside the 4 s events.
  for (double t : {0.0, 1.0, 3.99}) {
    for (const auto& element : At(t, timeline).elements) {
      EXPECT_EQ(element.effect, models::DrawEffect{});
      EXPECT_TRUE(element.warnings.empty());
    }
  }
}

}  // namespace
}  // namespace zelk::rendering_test
