/*
 * Tests FrameCalculator against a fake resource manager that reports fixed picture and clip sizes
 * and counts the size reads made for each file path. The fixture's At helper runs
 * CalculateFrameAtTime for one instant, and Shown reduces that frame to its resource ids. Other
 * tests call CalculateFrames for the whole video, or ClipSounds for the clips' audio. The cases
 * cover counting frames from the latest end in milliseconds, when an event shows, which entry is
 * chosen, position interpolation with anchors, linear animations on loop and durationPerLoop
 * schedules, clip time and sound, caching of sizes, and the exact text of each failure.
 */
#include "backend/render/frame_calculator.h"

#include <gtest/gtest.h>

#include <map>

#include "backend/base/paths.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

using render::FrameCalculator;
using render::NoAnimationFrame;

// Tells every picture's size (20 × 10) and every clip's (640 × 360, 4 s with
// sound), counting the reads; files named "bad*" fail.
class FakeResourceManager final : public render::IResourceManager {
 public:
  // The extension is lowercased, so ".MP3" and ".mp3" both count as audio.
  bool IsAudioResource(std::string_view name) const override {
    const std::string extension = ToLower(FileExtension(name));
    return extension == ".mp3" || extension == ".wav";
  }
  // Every name that is not audio counts as an image, so a ".mp4" name answers true both here and
  // in IsVideoResource.
  bool IsImageResource(std::string_view name) const override { return !IsAudioResource(name); }
  Result<models::PictureSize> PictureSize(std::string_view filePath) override {
    // The read is counted before the "bad" check, so failed reads are counted too. The prefix is
    // matched on the file path, not on the record id.
    ++loads[std::string(filePath)];
    if (filePath.starts_with("bad")) return Fail("cannot decode");
    return models::PictureSize{20, 10};
  }
  Result<models::PicturePtr> LoadResource(std::string_view, int, int) override {
    // Any calculation that tried to decode a picture would surface this text as its error.
    return Fail("the calculation never decodes pictures");
  }
  Status ValidateResourcePaths(const std::vector<models::Resource>&) override { return Ok(); }
  bool IsVideoResource(std::string_view name) const override {
    return ToLower(FileExtension(name)) == ".mp4";
  }
  Result<domain::media::VideoClipInfo> ClipInfo(std::string_view filePath) override {
    ++loads[std::string(filePath)];
    if (filePath.starts_with("bad")) return Fail("cannot decode");
    // 640 × 360, 4000 ms, with sound; the clip tests' expected widths, heights and end times are
    // derived from these numbers.
    return domain::media::VideoClipInfo{640, 360, 4000, true};
  }
  Result<models::PicturePtr> LoadClipFrame(std::string_view, double, int, int,
                                           render::ClipDecoders*) override {
    return Fail("the calculation never decodes clips");
  }
  std::unique_ptr<render::ClipDecoders> NewClipDecoders(size_t, size_t) override { return nullptr; }
  Status PrepareMedia(std::string_view) override { return Ok(); }
  // Keyed by file path and bumped by both PictureSize and ClipInfo, so a test can assert how
  // often, or whether, a file was measured.
  std::map<std::string, int> loads;
};

class FrameCalculatorTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeResourceManager> manager = std::make_shared<FakeResourceManager>();
  // The calculator shares the manager, so tests can read manager->loads after a calculation.
  FrameCalculator calculator{manager};
  // 1920 × 1080 at 30 fps. The frame-count test changes fps in place, and each TEST_F gets a fresh
  // fixture.
  models::VideoConfig video{1920, 1080, 30};

  models::Frame At(double t, const models::TimelineData& timeline,
                   const models::ResourcesData& resources = {}) {
    // On failure this records a test failure and returns an empty Frame, so the caller's size
    // assertions fail instead of dereferencing an error.
    auto frame = calculator.CalculateFrameAtTime(t, resources, timeline, video);
    EXPECT_TRUE(frame) << frame.error().Text();
    return frame ? *frame : models::Frame{};
  }
  // The ids shown at t by the image elements, in drawing order.
  std::vector<std::string> Shown(double t, const models::TimelineData& timeline,
                                 const models::ResourcesData& resources) {
    std::vector<std::string> ids;
    for (const auto& element : At(t, timeline, resources).elements)
      ids.push_back(element.resource.id);
    return ids;
  }
};

TEST_F(FrameCalculatorTest, CountsFramesExactlyFromTheEndInMilliseconds) {
  struct Case {
    std::string end;
    int64_t fps;
    size_t frames;
  };
  // The expected counts equal the end in whole milliseconds × fps ÷ 1000, rounded down: 2999 × 30
  // / 1000 = 89.97 gives 89, 4100 × 30 / 1000 = 123, and 600 × 5 / 1000 = 3.
  const Case cases[] = {
      {"00:00:02.999", 30, 89}, {"00:00:03.000", 30, 90}, {"00:00:04.100", 30, 123},
      {"00:00:01.160", 25, 29}, {"00:00:00.600", 5, 3},
  };
  for (const Case& c : cases) {
    video.fps = c.fps;
    // Each kind of event is tried alone with the same end, so an image, a text or an audio end
    // sets the length in the same way.
    for (const auto& event :
         {ImageEvent("00:00:00.000", c.end, {}), TextEvent("00:00:00.000", c.end, "x"),
          AudioEvent("a", "00:00:00.000", c.end)}) {
      auto frames = calculator.CalculateFrames({}, Timeline({event}), video);
      ASSERT_TRUE(frames);
      EXPECT_EQ(frames->size(), c.frames) << c.end << " at " << c.fps;
    }
  }
  // At 4 fps frame k starts at k / 4 s, so the last of the four frames is number 3 at 0.75 s.
  video.fps = 4;
  auto frames = calculator.CalculateFrames(
      {}, Timeline({TextEvent("00:00:00.000", "00:00:01.000", "x")}), video);
  ASSERT_EQ(frames->size(), 4u);
  EXPECT_EQ((*frames)[3].number, 3);
  EXPECT_DOUBLE_EQ((*frames)[3].time, 0.75);
}

TEST_F(FrameCalculatorTest, VoicedSpeechLengthensTheVideoToItsEnd) {
  models::Event speech;
  speech.type = "text2speech";
  speech.text2speech = models::Text2SpeechEvent{
      "hello", "speaker1", Time("00:00:00.000"), Time("00:00:09.000"),
      models::AudioEvent{"a", Time("00:00:00.000"), Time("00:00:05.300"), 1, false}};
  models::Event unvoiced = speech;
  // Removing the audio leaves a speech line with a text and times but nothing voiced.
  unvoiced.text2speech->audio.reset();
  // With no events there is no end, so there are no frames.
  EXPECT_TRUE(calculator.CalculateFrames({}, Timeline({}), video)->empty());
  // Only the voiced audio counts: a line that was never voiced is not heard.
  EXPECT_TRUE(calculator.CalculateFrames({}, Timeline({unvoiced}), video)->empty());
  auto frames = calculator.CalculateFrames(
      {}, Timeline({speech, TextEvent("00:00:00.000", "00:00:04.400", "x")}), video);
  // The voiced audio ends at 5.3 s, after the text's 4.4 s end, and 5300 × 30 / 1000 gives 159.
  // The speech event's own 9 s end is not used.
  EXPECT_EQ(frames->size(), 159u);  // 5.3 s at 30 fps
}

TEST_F(FrameCalculatorTest, ShowsAnEventFromItsStartUntilJustBeforeItsEnd) {
  const auto timeline = Timeline({ImageEvent("00:00:01.000", "00:00:02.000", {ImageEntry("img")})});
  const auto resources = Resources({ImageRecord("img", "a.png")});
  // An event shows over the half-open span from its start up to its end: shown at 1.0 and 1.999,
  // gone at 0.999 and 2.0.
  EXPECT_EQ(At(0.999, timeline, resources).elements.size(), 0u);
  EXPECT_EQ(At(1.0, timeline, resources).elements.size(), 1u);
  EXPECT_EQ(At(1.999, timeline, resources).elements.size(), 1u);
  EXPECT_EQ(At(2.0, timeline, resources).elements.size(), 0u);
  // The preview is not limited to the video's length.
  const auto late = Timeline({TextEvent("00:00:00.000", "00:00:01.000", "a"),
                              TextEvent("00:01:00.000", "00:01:02.000", "late")});
  auto frame = At(61, late);
  ASSERT_EQ(frame.elements.size(), 1u);
  EXPECT_EQ(frame.elements[0].textContent, "late");
  // The frame number is t × fps = 61 × 30, even though this instant lies past the first text's
  // end.
  EXPECT_EQ(frame.number, 1830);
}

TEST_F(FrameCalculatorTest, ChoosesTheLatestStartedEntryAndTheFirstOfEqualStarts) {
  const auto resources =
      Resources({ImageRecord("a", "a.png"), ImageRecord("b", "b.png"), ImageRecord("c", "c.png")});
  const auto timeline =
      Timeline({ImageEvent("00:00:00.000", "00:00:10.000",
                           {ImageEntry("a", "00:00:02.000"), ImageEntry("b", "00:00:02.000"),
                            ImageEntry("c", "00:00:05.000")})});
  EXPECT_TRUE(Shown(1.0, timeline, resources).empty());  // active, but no entry has started
  // Entries a and b both start at 2 s, and the one listed first wins.
  EXPECT_EQ(Shown(2.0, timeline, resources), std::vector<std::string>{"a"});
  EXPECT_EQ(Shown(4.9, timeline, resources), std::vector<std::string>{"a"});
  // By 5 s, c is the latest started entry, so it replaces a.
  EXPECT_EQ(Shown(5.0, timeline, resources), std::vector<std::string>{"c"});
}

TEST_F(FrameCalculatorTest, AMissingRecordOrAudioFileGivesAnElementWithoutPicture) {
  const auto timeline =
      Timeline({ImageEvent("00:00:00.000", "00:00:01.000", {ImageEntry("nobody")}),
                ImageEvent("00:00:00.000", "00:00:01.000", {ImageEntry("sound")})});
  // "nobody" has no record, and "sound" points at an audio file. Both still give an element, but
  // neither has a picture path or size, and no size is read.
  auto frame = At(0.5, timeline, Resources({ImageRecord("sound", "audio/x.mp3")}));
  ASSERT_EQ(frame.elements.size(), 2u);
  for (const auto& element : frame.elements) {
    EXPECT_EQ(element.picturePath, "");
    EXPECT_EQ(element.width, 0);
  }
  // A missing record leaves the element with a default-constructed Resource.
  EXPECT_EQ(frame.elements[0].resource, models::Resource{});
  EXPECT_EQ(frame.elements[1].resource.id, "sound");
  EXPECT_TRUE(manager->loads.empty());
}

TEST_F(FrameCalculatorTest, InterpolatesPositionsBetweenValuesWithTheirAnchors) {
  using PV = models::PositionValue;
  const models::Anchor topLeft{"top-left", "top-left"};
  const models::Anchor center{"center", "center"};
  struct Case {
    std::vector<PV> values;
    models::Anchor anchor;
    double t;
    double x, y;
  };
  // The values are spread evenly over the 10 s event. In case 1, at 5 s the point is halfway from
  // 0 to 1, which is 0.5 with top-left. The same path with center gives 1.0, and bottom-right
  // moves the lone value (0.2, 0.3) to (1.2, 1.3), so the frame part of the anchor adds 0.5 or 1
  // of the frame. In case 3 the three values sit at 0, 5 and 10 s, and 7.5 s is halfway from (1,
  // 0) to (1, 1).
  const Case cases[] = {
      {{{0, 0, std::nullopt}, {1, 1, std::nullopt}}, topLeft, 5, 0.5, 0.5},
      {{{0, 0, std::nullopt}, {1, 1, std::nullopt}}, center, 5, 1.0, 1.0},
      {{{0, 0, std::nullopt}, {1, 0, std::nullopt}, {1, 1, std::nullopt}}, topLeft, 7.5, 1.0, 0.5},
      {{}, center, 5, 0, 0},  // no values: the origin
      {{{0.2, 0.3, std::nullopt}},
       {"bottom-right", "center"},
       9,
       1.2,
       1.3},  // one value, frame anchor
      {{{0.2, 0.3, models::Anchor{"", "center"}}},
       center,
       5,
       0.2,
       0.3},  // own anchor without frame
      {{{0.1, 0.1, models::Anchor{"top-right", ""}}, {0.5, 0.5, std::nullopt}},
       topLeft,
       0,
       1.1,
       0.1},
  };
  for (const Case& c : cases) {
    const auto timeline = Timeline(
        {ImageEvent("00:00:00.000", "00:00:10.000", {ImageEntry("x")}, c.values, c.anchor)});
    auto frame = At(c.t, timeline);
    ASSERT_EQ(frame.elements.size(), 1u);
    EXPECT_NEAR(frame.elements[0].drawPosition.x, c.x, 1e-12) << c.t;
    EXPECT_NEAR(frame.elements[0].drawPosition.y, c.y, 1e-12) << c.t;
    EXPECT_EQ(frame.elements[0].anchor, c.anchor);  // the event's anchor travels, never a value's
  }
}

TEST_F(FrameCalculatorTest, PlaysALinearLoopAnimationOverTheEntrysSpan) {
  const auto resources =
      Resources({LinearAnimationRecord("anim", {"a", "b", "c"}), ImageRecord("a", "a.png"),
                 ImageRecord("b", "b.png"), ImageRecord("c", "c.png"), ImageRecord("d", "d.png")});
  // The second entry ends the animation's span at 3 s although the event runs to 10 s.
  const auto timeline = Timeline({ImageEvent(
      "00:00:00.000", "00:00:10.000", {LoopEntry("anim", 2), ImageEntry("d", "00:00:03.000")})});
  // The "d" entry ends the animation's span at 3 s. Two loops of three ids over 3 s make six
  // frames of 0.5 s each, so a, b and c show at 0, 0.5 and 1.0, then again from 1.5. At 3.0, d
  // takes over.
  const std::pair<double, std::string> expected[] = {{0.0, "a"}, {0.49, "a"}, {0.5, "b"},
                                                     {1.0, "c"}, {1.5, "a"},  {2.0, "b"},
                                                     {2.5, "c"}, {2.99, "c"}, {3.0, "d"}};
  for (const auto& [t, id] : expected)
    EXPECT_EQ(Shown(t, timeline, resources), std::vector<std::string>{id}) << t;
}

TEST_F(FrameCalculatorTest, DurationPerLoopStretchesWholeLoopsAndFallsBackToOneFrame) {
  const auto resources =
      Resources({LinearAnimationRecord("anim", {"a", "b", "c", "d"}), ImageRecord("a", "a.png"),
                 ImageRecord("b", "b.png"), ImageRecord("c", "c.png"), ImageRecord("d", "d.png")});
  // 2.3 s at 1000 ms per loop: 9 frames of 2.3 / 9 s each.
  const auto stretched =
      Timeline({ImageEvent("00:00:00.000", "00:00:02.300", {DurationPerLoopEntry("anim", 1000)})});
  // Four ids × 2.3 s ÷ 1 s per loop is 9.2 frames, and the test expects 9 frames of 2.3 / 9 ≈
  // 0.2556 s each. Frame 4 starts at 4 × step: just before it shows d (id 3), and just after it
  // shows a (4 mod 4 = 0).
  const double step = 2.3 / 9;
  EXPECT_EQ(Shown(step * 4 - 1e-9, stretched, resources), std::vector<std::string>{"d"});
  EXPECT_EQ(Shown(step * 4 + 1e-9, stretched, resources), std::vector<std::string>{"a"});
  // 2.29 s lies after 8 × 0.2556 ≈ 2.044 s, in the last frame.
  EXPECT_EQ(Shown(2.29, stretched, resources),
            std::vector<std::string>{"a"});  // frame 8 shows id 8 mod 4
  // A zero duration gives an infinite count: one frame, the first id.
  const auto zero =
      Timeline({ImageEvent("00:00:00.000", "00:00:05.000", {DurationPerLoopEntry("anim", 0)})});
  for (double t : {0.0, 2.5, 4.99})
    EXPECT_EQ(Shown(t, zero, resources), std::vector<std::string>{"a"}) << t;
}

TEST_F(FrameCalculatorTest, ScheduleBoundariesMatchTheListedStartTimes) {
  // Spans and counts whose start times k × D ÷ F + ts are not exact: the
  // chosen frame must be the last listed start not after t.
  std::vector<std::string> ids;
  // Seven image records i0 to i6, plus one animation over all of them.
  std::vector<models::Resource> records{};
  for (int i = 0; i < 7; ++i) {
    ids.push_back("i" + std::to_string(i));
    records.push_back(ImageRecord(ids.back(), ids.back() + ".png"));
  }
  records.push_back(LinearAnimationRecord("anim", ids));
  const auto resources = Resources(records);
  for (const std::string& start : {"00:00:00.100", "00:00:01.300", "00:00:00.700"}) {
    const auto timeline =
        Timeline({ImageEvent("00:00:00.000", "00:00:03.100", {LoopEntry("anim", 3, start)})});
    const double ts = Time(start).ToSeconds();
    // Three loops of seven ids make 21 frames over the span from the entry's start to the event's
    // 3.1 s end.
    const double span = 3.1 - ts;
    const int64_t count = 21;
    for (int64_t k = 0; k < count; ++k) {
      // tk is computed with the same order of operations as the expected start times. An instant
      // exactly on a boundary must show frame k, not frame k − 1, even when the division is
      // inexact.
      const double tk = (static_cast<double>(k) * span) / static_cast<double>(count) + ts;
      EXPECT_EQ(Shown(tk, timeline, resources), std::vector<std::string>{ids[k % 7]})
          << start << " k=" << k;
    }
  }
}

TEST_F(FrameCalculatorTest, AnEmptyScheduledIdLeavesTheElementOut) {
  const auto resources =
      Resources({LinearAnimationRecord("anim", {"a", ""}), ImageRecord("a", "a.png")});
  // One loop over 2 s gives "a" for the first second and the empty id for the second. The empty id
  // drops only the image element, so at 1.5 s the text is the lone element.
  const auto timeline =
      Timeline({ImageEvent("00:00:00.000", "00:00:02.000", {LoopEntry("anim", 1)}),
                TextEvent("00:00:00.000", "00:00:02.000", "still here")});
  EXPECT_EQ(At(0.5, timeline, resources).elements.size(), 2u);
  auto frame = At(1.5, timeline, resources);
  ASSERT_EQ(frame.elements.size(), 1u);
  EXPECT_EQ(frame.elements[0].textContent, "still here");
}

TEST_F(FrameCalculatorTest, DrawsOverlappingEventsInListOrderWhateverTheirZIndex) {
  // "top" has zIndex 0 and "bottom" has zIndex 9, but "bottom" is listed first. The elements
  // follow list order, and each keeps its own zIndex.
  auto top = ImageEvent("00:00:00.000", "00:00:05.000", {ImageEntry("b")}, {{0, 0, std::nullopt}},
                        {"top-left", "top-left"}, 0);
  auto bottom = ImageEvent("00:00:00.000", "00:00:05.000", {ImageEntry("a")},
                           {{0, 0, std::nullopt}}, {"top-left", "top-left"}, 9);
  auto frame = At(1, Timeline({bottom, top}),
                  Resources({ImageRecord("a", "a.png"), ImageRecord("b", "b.png")}));
  ASSERT_EQ(frame.elements.size(), 2u);
  EXPECT_EQ(frame.elements[0].resource.id, "a");
  EXPECT_EQ(frame.elements[0].zIndex, 9);
  EXPECT_EQ(frame.elements[1].resource.id, "b");
}

TEST_F(FrameCalculatorTest, ReadsEachPictureSizeOncePerCalculation) {
  const auto resources = Resources({ImageRecord("a", "a.png"), ImageRecord("b", "b.png")});
  // "a.png" is used by two events and "b.png" from 1 s, yet each is measured once across all 60
  // frames (2000 ms × 30 / 1000).
  const auto timeline = Timeline({ImageEvent("00:00:00.000", "00:00:02.000", {ImageEntry("a")}),
                                  ImageEvent("00:00:00.000", "00:00:02.000", {ImageEntry("a")}),
                                  ImageEvent("00:00:01.000", "00:00:02.000", {ImageEntry("b")})});
  auto frames = calculator.CalculateFrames(resources, timeline, video);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 60u);
  EXPECT_EQ(manager->loads["a.png"], 1);
  EXPECT_EQ(manager->loads["b.png"], 1);
  EXPECT_EQ((*frames)[0].elements[0].picturePath, "a.png");
  // Frame 59 falls at about 1.967 s, when all three events show, so b's element is third.
  EXPECT_EQ((*frames)[59].elements[2].picturePath, "b.png");
  // 20 × 10 is the size the fake reports for every picture.
  EXPECT_EQ((*frames)[59].elements[0].width, 20);
  EXPECT_EQ((*frames)[59].elements[0].height, 10);
}

// A clip record: measured at import (640 × 360 here, 4 s with sound by the
// fake) unless `meta` says otherwise.
models::Resource ClipRecord(const std::string& id,
                            std::optional<models::VideoMeta> meta = std::nullopt) {
  // With no meta, the calculator asks the manager's ClipInfo for the size and length. With meta,
  // the last case shows the file is not read.
  models::Resource record;
  record.id = id;
  record.name = id;
  record.type = "video";
  record.video = models::VideoData{id + ".mp4", meta};
  return record;
}

TEST_F(FrameCalculatorTest, AClipPlaysFromItsTrimAtItsOwnSpeedAndHoldsOrLoopsAtItsEnd) {
  using models::build::VideoEntry;
  struct Case {
    models::ImageResource entry;
    double at;
    double clipTime;
  };
  // The clip time is the time since the entry started, plus the trim, held at the 4 s end. Case 3:
  // 2.25 − 1.0 + 0.5 = 1.75. Case 4: 8.0 gives 7.5, held at 4.0. Looping from the 0.5 s trim to
  // the 4 s end repeats every 3.5 s, so at 6.25 s the 5.25 s played gives 0.5 + 5.25 − 3.5 = 2.25.
  const Case cases[] = {
      {VideoEntry("c", 1.0), 1.0, 0.0},
      {VideoEntry("c", 1.0), 2.25, 1.25},
      {VideoEntry("c", 1.0, 0.5), 2.25, 1.75},
      {VideoEntry("c", 1.0, 0.5), 8.0, 4.0},           // past its end: the last frame
      {VideoEntry("c", 1.0, 0.5, 1, true), 4.5, 0.5},  // 3.5 s played: again from 0.5 s
      {VideoEntry("c", 1.0, 0.5, 1, true), 6.25, 2.25},
      {VideoEntry("c", 1.0, 9.0), 1.5, 4.0},  // trimmed past its end
  };
  const auto resources = Resources({ClipRecord("c")});
  for (const Case& c : cases) {
    const auto frame = At(c.at, Timeline({ImageEvent(0.0, 10.0, {c.entry})}), resources);
    ASSERT_EQ(frame.elements.size(), 1u);
    const models::DrawElement& element = frame.elements[0];
    EXPECT_EQ(element.picturePath, "c.mp4");
    EXPECT_EQ(element.width, 640);
    EXPECT_EQ(element.height, 360);
    ASSERT_TRUE(element.clipTime);
    EXPECT_NEAR(*element.clipTime, c.clipTime, 1e-9) << "at " << c.at;
  }
  // Measures kept with the record are used as they are: the file is not read.
  manager->loads.clear();
  // A stored meta of 1080 × 1920 is used as-is, and loads stays empty.
  const auto measured = Resources({ClipRecord("m", models::VideoMeta{1080, 1920, 2000, false})});
  const auto frame = At(0.5, Timeline({ImageEvent(0.0, 10.0, {VideoEntry("m")})}), measured);
  EXPECT_EQ(frame.elements[0].width, 1080);
  EXPECT_EQ(frame.elements[0].height, 1920);
  EXPECT_TRUE(manager->loads.empty());
}

TEST_F(FrameCalculatorTest, AClipIsHeardFromItsTrimWhileItShows) {
  using models::build::VideoEntry;
  struct Case {
    const char* name;
    models::Event event;
    std::vector<models::ClipSound> sounds;
  };
  // Sound times are in milliseconds. A crossfade of 1 s at 3 s keeps the first clip heard until
  // 3.5 s, with a 1000 ms fade out, and the incoming clip rises over 500. A 0.4 s slide gives
  // 3200, 400 and 200 in the same way. In the shortened case, fades of 3 s and 1 s in a 2 s event
  // are scaled by 2 ÷ 4 to 1500 and 500.
  const Case cases[] = {
      {"trimmed, at its volume, until the event ends",
       ImageEvent(1.0, 6.0, {VideoEntry("c", 1.0, 0.5, 0.6)}),
       {{.resourceId = "c", .start = 1000, .length = 5000, .offset = 500, .volume = 0.6}}},
      {"until the next entry",
       ImageEvent(0.0, 6.0, {VideoEntry("c"), ImageEntry("p", 3.0)}),
       {{.resourceId = "c", .start = 0, .length = 3000}}},
      {"on through half a crossfade into the next entry, falling over the whole of it",
       ImageEvent(
           0.0, 6.0,
           {VideoEntry("c"), WithTransition(ImageEntry("p", 3.0), Change("crossfade", 1.0))}),
       {{.resourceId = "c", .start = 0, .length = 3500, .fadeOut = 1000}}},
      {"a clip crossfading into a clip: one falls, the other rises once it plays",
       ImageEvent(
           0.0, 6.0,
           {VideoEntry("c"), WithTransition(VideoEntry("c", 3.0), Change("crossfade", 1.0))}),
       {{.resourceId = "c", .start = 0, .length = 3500, .fadeOut = 1000},
        {.resourceId = "c", .start = 3000, .length = 3000, .fadeIn = 500}}},
      {"a slide between clips fades the sound the same way",
       ImageEvent(
           0.0, 6.0,
           {VideoEntry("c"), WithTransition(VideoEntry("c", 3.0), Change("slide-left", 0.4))}),
       {{.resourceId = "c", .start = 0, .length = 3200, .fadeOut = 400},
        {.resourceId = "c", .start = 3000, .length = 3000, .fadeIn = 200}}},
      {"with the event's fade in and zoom out",
       WithTransitions(ImageEvent(1.0, 6.0, {VideoEntry("c")}), Change("fade", 0.8),
                       Change("zoom", 0.5)),
       {{.resourceId = "c",
         .start = 1000,
         .length = 5000,
         .offset = 1000,
         .fadeIn = 800,
         .fadeOut = 500}}},
      {"with the event's in and out shortened to fit the event, as drawn",
       WithTransitions(ImageEvent(0.0, 2.0, {VideoEntry("c")}), Change("fade", 3.0),
                       Change("fade", 1.0)),
       {{.resourceId = "c", .start = 0, .length = 2000, .fadeIn = 1500, .fadeOut = 500}}},
      {"an event's in does not touch a clip that starts later, nor an unknown out",
       WithTransitions(ImageEvent(0.0, 6.0, {ImageEntry("p"), VideoEntry("c", 2.0)}),
                       Change("fade", 1.0), Change("spin", 1.0)),
       {{.resourceId = "c", .start = 2000, .length = 4000}}},
      {"looped from its trim to its end",
       ImageEvent(0.0, 10.0, {VideoEntry("c", 0.0, 1.0, 1, true)}),
       {{.resourceId = "c",
         .start = 0,
         .length = 10000,
         .offset = 1000,
         .loop = true,
         .loopFrom = 1000,
         .loopTo = 4000}}},
      {"a clip without sound, a picture and a missing clip are not heard",
       ImageEvent(0.0, 6.0, {VideoEntry("quiet"), ImageEntry("p", 1.0), VideoEntry("gone", 2.0)}),
       {}},
  };
  // "quiet" has stored meta without sound, "p" is a picture, and the missing clip "gone" has no
  // record. All three are left out of the sounds, and none of them is an error.
  const auto resources =
      Resources({ClipRecord("c"), ClipRecord("quiet", models::VideoMeta{64, 48, 3000, false}),
                 ImageRecord("p", "p.png")});
  for (const Case& c : cases) {
    auto sounds = calculator.ClipSounds(resources, Timeline({c.event}));
    ASSERT_TRUE(sounds) << c.name << ": " << sounds.error().Text();
    EXPECT_EQ(*sounds, c.sounds) << c.name;
  }
}

TEST_F(FrameCalculatorTest, ReportsEveryFailureOfTheComputation) {
  // The helper builds a one-id linear animation record and overwrites its animation type.
  auto record = [](const std::string& id, const std::string& type) {
    models::Resource r = LinearAnimationRecord(id, {"a"});
    r.imageAnimation->type = type;
    return r;
  };
  models::Resource noLinear = LinearAnimationRecord("nolinear", {});
  noLinear.imageAnimation->linear.reset();
  // This sets the entry's animation type and removes its loop data, so the "loop" and
  // "durationPerLoop" types reach their missing-data failures.
  auto entryOfType = [](const std::string& type) {
    auto entry = LoopEntry("anim", 1);
    entry.imageAnimation->type = type;
    entry.imageAnimation->loop.reset();
    return entry;
  };
  // With the entry's animation data removed, the record is found but the event side is missing.
  auto noEventData = LoopEntry("anim", 1);
  noEventData.imageAnimation.reset();
  auto odd = ImageEntry("a");
  odd.type = "sticker";
  const auto resources =
      Resources({LinearAnimationRecord("anim", {"a"}), LinearAnimationRecord("ghost", {"gone"}),
                 LinearAnimationRecord("empty", {}), noLinear, record("timed", "timeline"),
                 record("weird", "bounce"), ImageRecord("a", "a.png"),
                 ImageRecord("bad", "bad.png"), ImageRecord("plain", "a.png")});
  struct Case {
    models::ImageResource entry;
    std::string error;
  };
  // "missing" has no record, and "plain" is a picture record, yet both give the same "data is nil"
  // text. "ghost" names an id with no record, which is reported when the schedule is resolved.
  const Case cases[] = {
      {ImageEntry("bad"), "failed to load resource bad: cannot decode"},
      {odd, "unsupported image resource type: sticker"},
      {LoopEntry("missing", 1), "image animation data is nil"},
      {LoopEntry("plain", 1), "image animation data is nil"},
      {LoopEntry("timed", 1), "timeline animation is not supported yet"},
      {LoopEntry("weird", 1), "unsupported animation type: bounce"},
      {LoopEntry("empty", 1), "linear animation data is empty"},
      {LoopEntry("nolinear", 1), "linear animation data is empty"},
      {noEventData, "image animation event data is nil"},
      {entryOfType("loop"), "loop data is nil"},
      {entryOfType("durationPerLoop"), "durationPerLoop data is nil"},
      {entryOfType("pingpong"), "unsupported animation event type: pingpong"},
      {LoopEntry("ghost", 1), "resource not found: gone"},
  };
  for (const Case& c : cases) {
    const auto timeline = Timeline({ImageEvent("00:00:00.000", "00:00:01.000", {c.entry})});
    auto frame = calculator.CalculateFrameAtTime(0.5, resources, timeline, video);
    ASSERT_FALSE(frame) << c.error;
    EXPECT_EQ(frame.error().Text(), c.error);
    // None of these failures is the NoAnimationFrame sentinel.
    EXPECT_FALSE(Is(frame.error(), NoAnimationFrame()));
    // The whole-video path must fail with the same text as the single-instant path.
    auto frames = calculator.CalculateFrames(resources, timeline, video);
    ASSERT_FALSE(frames) << c.error;
    EXPECT_EQ(frames.error().Text(), c.error);
  }
}

TEST_F(FrameCalculatorTest, ReportsTheEarliestFailureInFrameOrder) {
  auto odd = ImageEntry("a", "00:00:01.000");
  odd.type = "sticker";
  // "bad" shows from 0 s and the sticker entry from 1 s, so the first frame's failure is reported.
  const auto timeline =
      Timeline({ImageEvent("00:00:00.000", "00:00:02.000", {ImageEntry("bad"), odd})});
  auto frames = calculator.CalculateFrames(
      Resources({ImageRecord("bad", "bad.png"), ImageRecord("a", "a.png")}), timeline, video);
  ASSERT_FALSE(frames);
  EXPECT_EQ(frames.error().Text(), "failed to load resource bad: cannot decode");
  // Here "bad" points at a readable file, so the only failure left is the sticker entry from 1 s.
  frames = calculator.CalculateFrames(
      Resources({ImageRecord("bad", "a.png"), ImageRecord("a", "a.png")}), timeline, video);
  ASSERT_FALSE(frames);
  EXPECT_EQ(frames.error().Text(), "unsupported image resource type: sticker");
}

TEST(NoAnimationFrameTest, IsOneSentinelRecognisedByIdentity) {
  EXPECT_EQ(NoAnimationFrame().Text(), "animation frame not found");
  // Is finds the sentinel through a Wrap, but a separately made Error with the same text does not
  // match, so the test is of identity, not text.
  EXPECT_TRUE(Is(Wrap("outer", NoAnimationFrame()), NoAnimationFrame()));
  EXPECT_FALSE(Is(Error("animation frame not found"), NoAnimationFrame()));
}

}  // namespace
}  // namespace zelk::rendering_test
