#include "backend/checks/timeline_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "backend/base/process.h"
#include "backend/checks/check_support.h"
#include "backend/domain/models/timeline_builder.h"
#include "backend/render/safe_area.h"
#include "backend/render/sound_track.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/fixed_pictures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"
#include "tests/support/sound_measure.h"

namespace zelk {
namespace {

using namespace domain::models::build;
using checks::CheckContext;
using checks::TimelineProblem;
namespace models = domain::models;

constexpr models::VideoConfig kVideo{.width = 1280, .height = 720, .fps = 30};

// Pictures held in memory and the records that name them.
class Pictures {
 public:
  models::Resource Add(const std::string& id, int width, int height, rendering_test::Rgba color) {
    models::Resource record;
    record.id = id;
    record.name = id;
    record.type = "image";
    record.image = models::ImageData{
        source->Add(rendering_test::SolidPicture(width, height, color)), {width, height}};
    return record;
  }
  std::shared_ptr<test_support::FixedPictures> source =
      std::make_shared<test_support::FixedPictures>();
};

models::Resource Voice(const std::string& id) {
  models::Resource record;
  record.id = id;
  record.type = "audio";
  record.audio = models::AudioData{.filePath = "audio/" + id + ".wav"};
  return record;
}

// A picture over the whole frame for the whole of `seconds`.
models::Event Backdrop(const std::string& id, double from, double to) {
  return SizedByFrameWidth(ImageEvent(from, to, {ImageEntry(id)}), 1.0);
}

struct Checked {
  std::vector<TimelineProblem> problems;
  std::multiset<std::string> codes;
};

Checked Check(Pictures& pictures, const models::ResourcesData& resources,
              const models::TimelineData& timeline,
              const models::ProjectSettingData& settings = {.video = kVideo}) {
  render::FrameCalculator calculator(pictures.source);
  render::FrameMaker maker(pictures.source);
  CheckContext context{.calculator = calculator, .frameMaker = &maker};
  context.present = [](const models::Resource&) { return true; };
  auto found = checks::CheckTimeline(context, resources, timeline, settings);
  EXPECT_TRUE(found) << found.error().Text();
  Checked checked;
  if (!found) return checked;
  checked.problems = *found;
  for (const auto& problem : *found) checked.codes.insert(problem.code);
  return checked;
}

const TimelineProblem* Find(const Checked& checked, const std::string& code) {
  const auto found = std::ranges::find_if(
      checked.problems, [&](const auto& problem) { return problem.code == code; });
  return found == checked.problems.end() ? nullptr : &*found;
}

std::string ValueOf(const TimelineProblem& problem, const std::string& name) {
  for (const auto& value : problem.values) {
    if (value.name != name) continue;
    if (const auto* text = std::get_if<std::string>(&value.value)) return *text;
    return std::to_string(std::get<int64_t>(value.value));
  }
  return "";
}

TEST(TimelineCheckTest, EachFaultIsFoundAloneAndACleanTimelineHasNone) {
  Pictures pictures;
  const auto night = pictures.Add("night", 1280, 720, {10, 20, 60, 255});
  const auto sky = pictures.Add("sky", 1280, 720, {250, 250, 250, 255});
  const auto small = pictures.Add("small", 320, 180, {200, 40, 40, 255});
  const auto resources = rendering_test::Resources({night, sky, small, Voice("v1"), Voice("v2")});
  const auto caption = [](const std::string& text, double from, double to,
                          models::TextStyle style = Style(), double x = 0.5, double y = 0.8) {
    return TextEvent(from, to, text, style, {{x, y, std::nullopt}});
  };
  struct Case {
    const char* name;
    std::vector<models::Event> added;  // to a night backdrop over 0-6 s
    std::multiset<std::string> codes;
    int64_t event = -1;  // the event the problem names
  };
  const Case cases[] = {
      {"a readable caption over a picture", {caption("Hello there", 0, 4)}, {}},
      {"a caption pushed off the right edge",
       {caption("Goodbye", 0, 4, Style(), 1.2)},
       {"text.outside_frame"},
       1},
      {"two captions in one place at once",
       {caption("First line", 0, 4), caption("Second line", 2, 5)},
       {"text.overlap"},
       2},
      {"two captions at once, far apart",
       {caption("Top", 0, 4, Style(), 0.5, 0.1), caption("Bottom", 0, 4)},
       {}},
      {"a 12-pixel caption in a 720-pixel frame",
       {caption("Tiny words", 0, 4, Style(12))},
       {"text.too_small"},
       1},
      {"sixty characters shown for one second",
       {caption("This caption holds far too many words to be read in a second", 0, 1,
                Style(40, "FFFFFF", 0.95))},
       {"text.too_fast"},
       1},
      {"twelve Japanese characters for one second",
       {caption("日本語の字幕は一秒では読めません", 0, 1)},
       {"text.too_fast"},
       1},
      {"a picture drawn four times its size",
       {SizedByFrameWidth(ImageEvent(1.0, 2.0, {ImageEntry("small")}), 1.0)},
       {"picture.upscaled"},
       1},
      {"two voiced lines at once",
       {Voiced(SpeechEvent("one", "A", 0.5, 2.0), "v1"),
        Voiced(SpeechEvent("two", "B", 1.5, 3.0), "v2")},
       {"speech.overlap"},
       2},
      {"a speech line without its voice",
       {SpeechEvent("silent", "A", 1.0, 2.0)},
       {"speech.unvoiced"},
       1},
      {"a picture entry that starts after its event",
       {ImageEvent(1.0, 2.0, {ImageEntry("night"), ImageEntry("sky", "00:00:03.000")})},
       {"event.beyond_end"},
       1},
      {"a picture that is not in the project",
       {ImageEvent(1.0, 2.0, {ImageEntry("ghost")})},
       {"resource.missing"},
       1},
  };
  for (const Case& c : cases) {
    std::vector<models::Event> events{Backdrop("night", 0, 6)};
    events.insert(events.end(), c.added.begin(), c.added.end());
    const Checked checked = Check(pictures, resources, Timeline(events));
    EXPECT_EQ(checked.codes, c.codes) << c.name;
    if (!c.codes.empty()) {
      const TimelineProblem* problem = Find(checked, *c.codes.begin());
      ASSERT_NE(problem, nullptr) << c.name;
      EXPECT_EQ(problem->event, c.event) << c.name;
    }
  }
}

// A stretch is empty by what is drawn in it, whatever is on show: a caption
// with no words draws nothing, one drawn caption among many hidden ones is
// enough, and a speech caption fills a gap when speech captions are on.
TEST(TimelineCheckTest, AStretchIsEmptyByWhatIsDrawn) {
  Pictures pictures;
  const auto night = pictures.Add("night", 1280, 720, {10, 20, 60, 255});
  models::Resource voice = Voice("voice");
  voice.audio->meta.duration = 1000;
  const auto resources = rendering_test::Resources({night, voice});
  const auto gap = [](std::vector<models::Event> between) {
    std::vector<models::Event> events{Backdrop("night", 0, 1), Backdrop("night", 2, 3)};
    events.insert(events.end(), between.begin(), between.end());
    return Timeline(events);
  };
  std::vector<models::Event> mostlyWordless;
  for (int i = 0; i < 30; ++i) mostlyWordless.push_back(TextEvent(1.0, 2.0, ""));
  mostlyWordless.push_back(TextEvent(1.0, 2.0, "Still here"));
  models::ProjectSettingData spoken{.video = kVideo};
  spoken.captions = models::CaptionSettings{.speech = true};
  struct Case {
    const char* name;
    models::TimelineData timeline;
    models::ProjectSettingData settings;
    bool empty;
  };
  const Case cases[] = {
      {"a caption with no words", gap({TextEvent(1.0, 2.0, "")}), {.video = kVideo}, true},
      {"one caption with words among thirty without",
       gap(mostlyWordless),
       {.video = kVideo},
       false},
      {"a voiced line, speech captions off",
       gap({Voiced(SpeechEvent("hello", "A", 1.0, 2.0), "voice")}),
       {.video = kVideo},
       true},
      {"a voiced line, speech captions on",
       gap({Voiced(SpeechEvent("hello", "A", 1.0, 2.0), "voice")}), spoken, false},
  };
  for (const Case& c : cases) {
    const Checked checked = Check(pictures, resources, c.timeline, c.settings);
    EXPECT_EQ(checked.codes.contains("frame.empty"), c.empty) << c.name;
  }
}

// A picture event whose middle entry's resource was removed: the video shows
// the first picture, nothing, then the last one; the checks see the same, and
// the problem names the removed resource as it was called.
TEST(TimelineCheckTest, AMissingEntryLeavesOnlyItsOwnStretchEmpty) {
  Pictures pictures;
  const auto night = pictures.Add("night", 1280, 720, {10, 20, 60, 255});
  const auto resources = rendering_test::Resources({night});
  const auto timeline = Timeline({SizedByFrameWidth(
      ImageEvent(0.0, 6.0,
                 {ImageEntry("night"), ImageEntry("gone", "00:00:02.000"),
                  ImageEntry("night", "00:00:04.000")}),
      1.0)});
  render::FrameCalculator calculator(pictures.source);
  render::FrameMaker maker(pictures.source);
  CheckContext context{.calculator = calculator, .frameMaker = &maker};
  context.present = [](const models::Resource&) { return true; };
  context.formerName = [](const std::string& id) -> std::optional<std::string> {
    if (id == "gone") return "Beach clip";
    return std::nullopt;
  };
  auto found = checks::CheckTimeline(context, resources, timeline, {.video = kVideo});
  ASSERT_TRUE(found) << found.error().Text();
  Checked checked;
  checked.problems = *found;
  for (const auto& problem : *found) checked.codes.insert(problem.code);
  EXPECT_EQ(checked.codes, (std::multiset<std::string>{"frame.empty", "resource.missing"}));
  const TimelineProblem* empty = Find(checked, "frame.empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->startMs, 2000);
  EXPECT_EQ(empty->endMs, 4000);
  const TimelineProblem* missing = Find(checked, "resource.missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(ValueOf(*missing, "name"), "Beach clip");
  EXPECT_EQ(ValueOf(*missing, "resource"), "gone");
}

// A picture that leaves more than a quarter of the frame without any picture
// for as long as it shows is a hint; pictures that fill the frame together
// are not.
TEST(TimelineCheckTest, APictureThatLeavesMuchOfTheFrameEmptyIsAHint) {
  Pictures pictures;
  const auto wide = pictures.Add("wide", 1280, 720, {10, 20, 60, 255});
  const auto resources = rendering_test::Resources({wide});
  const auto half = [](double x) {
    return SizedByFrameWidth(ImageEvent(0.0, 4.0, {ImageEntry("wide")}, {{x, 0, std::nullopt}}),
                             0.5);
  };
  struct Case {
    const char* what;
    models::VideoConfig video;
    std::vector<models::Event> events;
    std::optional<int64_t> percent;  // none: no hint
  };
  const Case cases[] = {
      {"a landscape picture across a landscape frame", kVideo, {Backdrop("wide", 0, 4)}, {}},
      {"the same picture across a portrait frame",
       {.width = 1080, .height = 1920, .fps = 30},
       {Backdrop("wide", 0, 4)},
       68},
      {"a picture half the frame's width", kVideo, {half(0)}, 75},
      {"half a picture beside a backdrop that covers the rest",
       kVideo,
       {Backdrop("wide", 0, 4), half(0)},
       {}},
  };
  for (const Case& c : cases) {
    const Checked checked = Check(pictures, resources, Timeline(c.events), {.video = c.video});
    const TimelineProblem* unfilled = Find(checked, "frame.unfilled");
    if (!c.percent) {
      EXPECT_EQ(unfilled, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(unfilled, nullptr) << c.what;
    EXPECT_EQ(unfilled->severity, "hint") << c.what;
    EXPECT_NEAR(std::stoi(ValueOf(*unfilled, "percent")), *c.percent, 2) << c.what;
    EXPECT_EQ(ValueOf(*unfilled, "name"), "wide") << c.what;
  }
}

// After a change to 9:16, fitting the timeline makes the landscape picture
// cover the frame and brings a caption near the bottom edge inside the safe
// area; a second fit changes nothing more.
TEST(TimelineCheckTest, FittingToANewFormatCoversTheFrameAndKeepsCaptionsSafe) {
  Pictures pictures;
  const auto wide = pictures.Add("wide", 1280, 720, {10, 20, 60, 255});
  const auto resources = rendering_test::Resources({wide});
  const models::ProjectSettingData portrait{.video = {.width = 1080, .height = 1920, .fps = 30}};
  const auto timeline = Timeline({Backdrop("wide", 0, 4),
                                  TextEvent(0.0, 4.0, "A day at the beach", Style(60),
                                            {{0.5, 0.97, std::nullopt}})});
  ASSERT_NE(Find(Check(pictures, resources, timeline, portrait), "frame.unfilled"), nullptr);

  render::FrameCalculator calculator(pictures.source);
  auto fitted = checks::FitToFormat(calculator, resources, timeline, portrait);
  ASSERT_TRUE(fitted) << fitted.error().Text();
  const Checked after = Check(pictures, resources, *fitted, portrait);
  EXPECT_EQ(Find(after, "frame.unfilled"), nullptr);
  EXPECT_EQ(Find(after, "text.outside_frame"), nullptr);
  const models::FrameBox safe = render::SafeAreaOf(portrait.video).safe;
  auto boxes = checks::TextBoxesAt(calculator, resources, *fitted, portrait.video, 2000);
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->size(), 1u);
  const render::ElementBox& box = boxes->front();
  EXPECT_GE(box.y, safe.top * 1920 - 1);
  EXPECT_LE(box.y + box.height, safe.bottom * 1920 + 1);
  EXPECT_GE(box.x, safe.left * 1080 - 1);
  EXPECT_LE(box.x + box.width, safe.right * 1080 + 1);

  auto again = checks::FitToFormat(calculator, resources, *fitted, portrait);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *fitted);
}

TEST(TimelineCheckTest, ProblemsCarryTheirTimesAndValues) {
  Pictures pictures;
  const auto night = pictures.Add("night", 1280, 720, {10, 20, 60, 255});
  const auto resources = rendering_test::Resources({night});
  // Pictures from 0 to 1 s and from 2 to 3 s: a black second between them.
  const Checked gap =
      Check(pictures, resources, Timeline({Backdrop("night", 0, 1), Backdrop("night", 2, 3)}));
  ASSERT_EQ(gap.codes, std::multiset<std::string>{"frame.empty"});
  EXPECT_EQ(gap.problems[0].startMs, 1000);
  EXPECT_EQ(gap.problems[0].endMs, 2000);
  EXPECT_EQ(gap.problems[0].severity, "error");
  EXPECT_EQ(ValueOf(gap.problems[0], "seconds"), "1.0");

  // A black stretch under half a second passes.
  EXPECT_TRUE(
      Check(pictures, resources, Timeline({Backdrop("night", 0, 1), Backdrop("night", 1.4, 3)}))
          .codes.empty());

  // A left-aligned caption starting at 95 % of the width (1216 of 1280
  // pixels) runs off by its width less 64 pixels.
  const Checked off = Check(
      pictures, resources,
      Timeline({Backdrop("night", 0, 4),
                TextEvent(0.5, 3.5, "Sideways", Style(40, "FFFFFF", 0.8, 1.0, "left", {0.0, 0.5}),
                          {{0.95, 0.5, std::nullopt}})}));
  const TimelineProblem* outside = Find(off, "text.outside_frame");
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->startMs, 500);
  EXPECT_EQ(outside->endMs, 3500);
  EXPECT_GT(std::stoi(ValueOf(*outside, "pixels")), 60);
  EXPECT_LT(std::stoi(ValueOf(*outside, "pixels")), 200);
}

TEST(TimelineCheckTest, OverlapsAreOneProblemPerCaptionAndEachKindIsCapped) {
  Pictures pictures;
  const auto night = pictures.Add("night", 1280, 720, {10, 20, 60, 255});
  const auto resources = rendering_test::Resources({night});
  // Six captions in one place, each appearing while the ones before show:
  // the sixth (event 6) covers the five before it.
  std::vector<models::Event> events{Backdrop("night", 0, 10)};
  for (int i = 0; i < 6; ++i)
    events.push_back(TextEvent(i * 0.5, 8.0, "Caption " + std::to_string(i)));
  const Checked stacked = Check(pictures, resources, Timeline(events));
  EXPECT_EQ(stacked.codes.count("text.overlap"), 5u);
  const auto last =
      std::ranges::find_if(stacked.problems, [](const auto& p) { return p.event == 6; });
  ASSERT_NE(last, stacked.problems.end());
  EXPECT_EQ(ValueOf(*last, "other"), "1");
  EXPECT_EQ(ValueOf(*last, "others"), "2, 3, 4");
  EXPECT_EQ(ValueOf(*last, "more"), "1");
  EXPECT_EQ(last->startMs, 2500);
  EXPECT_EQ(checks::DescribeProblem(*last),
            "The caption is drawn over caption 1 and captions 2, 3, 4 and 1 more.");

  // Captions of two widths in the middle (still ones of one width are
  // compared together), one at the top, one gone before the last appears and
  // one moving: each reports the captions it covers in order of appearance.
  const auto caption = [](double from, double to, const std::string& words, double y = 0.5,
                          std::optional<double> toY = std::nullopt) {
    std::vector<models::PositionValue> at{{0.5, y, std::nullopt}};
    if (toY) at.push_back({0.5, *toY, std::nullopt});
    return TextEvent(from, to, words, Style(), at);
  };
  const Checked mixed = Check(
      pictures, resources,
      Timeline({Backdrop("night", 0, 10), caption(0.0, 8.0, "A rather wide caption"),
                caption(0.5, 8.0, "Short"), caption(1.0, 8.0, "Short", 0.1),
                caption(1.5, 2.0, "A rather wide caption"),
                caption(2.0, 8.0, "Moving down", 0.5, 0.52), caption(2.5, 8.0, "Short"),
                caption(3.0, 8.0, "A rather wide caption"), caption(3.5, 8.0, "Medium words")}));
  struct Expected {
    int64_t event;
    std::string other, others, more;
  };
  const Expected expected[] = {
      {2, "1", "", ""},     {4, "1", "2", ""},       {5, "1", "2", ""},
      {6, "1", "2, 5", ""}, {7, "1", "2, 5, 6", ""}, {8, "1", "2, 5, 6", "1"},
  };
  EXPECT_EQ(mixed.codes.count("text.overlap"), std::size(expected));
  for (const Expected& e : expected) {
    const auto found = std::ranges::find_if(mixed.problems, [&](const auto& p) {
      return p.code == "text.overlap" && p.event == e.event;
    });
    ASSERT_NE(found, mixed.problems.end()) << "event " << e.event;
    EXPECT_EQ(ValueOf(*found, "other"), e.other) << "event " << e.event;
    EXPECT_EQ(ValueOf(*found, "others"), e.others) << "event " << e.event;
    EXPECT_EQ(ValueOf(*found, "more"), e.more) << "event " << e.event;
  }

  // Sixty captions each too fast to read: fifty are listed, the last of them
  // counting the ten left out.
  std::vector<models::Event> hurried{Backdrop("night", 0, 10)};
  for (int i = 0; i < 60; ++i) {
    hurried.push_back(
        TextEvent(i * 0.1, i * 0.1 + 0.1, "Far too many words to read in a tenth of a second",
                  Style(40, "FFFFFF", 0.95), {{0.5, i % 2 ? 0.2 : 0.8, std::nullopt}}));
  }
  const Checked capped = Check(pictures, resources, Timeline(hurried));
  EXPECT_EQ(capped.codes.count("text.too_fast"), 50u);
  std::vector<std::string> omitted;
  for (const auto& problem : capped.problems) {
    if (problem.code == "text.too_fast" && !ValueOf(problem, "omitted").empty())
      omitted.push_back(ValueOf(problem, "omitted"));
  }
  EXPECT_EQ(omitted, std::vector<std::string>{"10"});
}

TEST(TimelineCheckTest, APartNeverShownSaysWhichPart) {
  Pictures pictures;
  const auto night = pictures.Add("night", 1280, 720, {10, 20, 60, 255});
  const auto sky = pictures.Add("sky", 1280, 720, {90, 140, 220, 255});
  const auto resources = rendering_test::Resources({night, sky});
  struct Case {
    const char* name;
    models::Event event;
    const char* what;
    const char* sentence;
  };
  const Case cases[] = {
      {"an event that ends before it starts", TextEvent(2.0, 1.0, "Backwards"), "event",
       "The event ends before it starts: it is never shown."},
      {"a picture entry that starts after its event",
       ImageEvent(1.0, 2.0, {ImageEntry("night"), ImageEntry("sky", "00:00:03.000")}), "entry",
       "Part of the event is never shown: it starts after the event ends."},
      {"a caption stored as ending after 125 hours",
       [] {
         models::Event event = TextEvent(1.0, 2.0, "Forever");
         event.text->endTime = *domain::TimeFormat::NewStoredTimeFormat("125:00:00.000");
         return event;
       }(),
       "range", "The event's time is past 99:59:59.999, the latest a timeline can hold."},
  };
  for (const Case& c : cases) {
    const Checked checked =
        Check(pictures, resources, Timeline({Backdrop("night", 0, 4), c.event}));
    const TimelineProblem* problem = Find(checked, "event.beyond_end");
    ASSERT_NE(problem, nullptr) << c.name;
    EXPECT_EQ(ValueOf(*problem, "what"), c.what) << c.name;
    EXPECT_EQ(checks::DescribeProblem(*problem), c.sentence) << c.name;
  }
}

TEST(TimelineCheckTest, ContrastIsMeasuredOnTheDrawnPixelsBehindTheGlyphs) {
  Pictures pictures;
  const auto white = pictures.Add("white", 1280, 720, {255, 255, 255, 255});
  const auto black = pictures.Add("black", 1280, 720, {0, 0, 0, 255});
  // White on the left half of the frame, black on the right.
  const auto halves = pictures.Add("halves", 1280, 720, {0, 0, 0, 255});
  const auto resources = rendering_test::Resources({white, black, halves});
  struct Case {
    const char* name;
    std::string backdrop;
    models::TextStyle style;
    double x;
    bool low;
  };
  const auto plain = Style(48, "FFFFFF");
  auto boxed = Style(48, "FFFFFF");
  boxed.backgroundColor = "000000";
  auto outlined = Style(48, "FFFFFF");
  outlined.borderWidth = 3;
  outlined.borderColor = "000000";
  const Case cases[] = {
      {"white on white", "white", plain, 0.5, true},
      {"white on black", "black", plain, 0.5, false},
      {"yellow on white", "white", Style(48, "FFFF00"), 0.5, true},
      {"white on white in a black box", "white", boxed, 0.5, false},
      {"white on white with a black outline", "white", outlined, 0.5, false},
  };
  for (const Case& c : cases) {
    const Checked checked =
        Check(pictures, resources,
              Timeline({Backdrop(c.backdrop, 0, 4),
                        TextEvent(0.0, 4.0, "Readable?", c.style, {{c.x, 0.5, std::nullopt}})}));
    EXPECT_EQ(checked.codes.contains("text.low_contrast"), c.low) << c.name;
    if (const TimelineProblem* low = Find(checked, "text.low_contrast")) {
      EXPECT_LT(std::stod(ValueOf(*low, "ratio")), 3.0) << c.name;
    }
  }
  EXPECT_NEAR(checks::ContrastRatio(checks::RelativeLuminance({255, 255, 255}),
                                    checks::RelativeLuminance({0, 0, 0})),
              21.0, 1e-9);
  // A mid grey made linear, and a channel out of range taken as its bound.
  EXPECT_NEAR(checks::RelativeLuminance({128, 128, 128}), 0.2158605, 1e-6);
  EXPECT_EQ(checks::RelativeLuminance({300, -4, 128}), checks::RelativeLuminance({255, 0, 128}));
}

// What is behind captions is drawn once for captions over the same picture:
// each caption gets the contrast it gets when checked alone over its picture,
// whether its picture was drawn just before, a while before, or never.
TEST(TimelineCheckTest, CaptionsOverTheSameOrOtherPicturesGetTheirOwnContrast) {
  Pictures pictures;
  std::vector<models::Resource> records;
  for (int grey : {255, 0, 200, 150, 120}) {
    records.push_back(pictures.Add("grey" + std::to_string(grey), 64, 36, {grey, grey, grey, 255}));
  }
  const auto resources = rendering_test::Resources(records);
  // One second each, in turn; white captions. Two captions share the first
  // second's picture, and the first and third pictures come back after
  // every other one has been drawn.
  const std::vector<std::string> shown = {"grey255", "grey0",   "grey200", "grey150",
                                          "grey120", "grey255", "grey200"};
  const auto caption = [](double from, double y) {
    return TextEvent(from, from + 1, "Hi", Style(48, "FFFFFF"), {{0.5, y, std::nullopt}});
  };
  std::vector<models::Event> events;
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto from = static_cast<double>(i);
    events.push_back(Backdrop(shown[i], from, from + 1));
    events.push_back(caption(from, 0.5));
  }
  events.push_back(caption(0, 0.2));
  const Checked together = Check(pictures, resources, Timeline(events));
  // The ratio reported for a caption alone over a picture; empty when it is
  // not too low.
  const auto ratioOf = [](const Checked& checked, int64_t event) -> std::optional<std::string> {
    for (const TimelineProblem& problem : checked.problems) {
      if (problem.code == "text.low_contrast" && problem.event == event)
        return ValueOf(problem, "ratio");
    }
    return std::nullopt;
  };
  size_t low = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].type != "text") continue;
    const auto picture = i + 1 == events.size() ? shown[0] : shown[i / 2];
    const Checked alone =
        Check(pictures, resources, Timeline({Backdrop(picture, 0, 1), caption(0, 0.5)}));
    const auto expected = ratioOf(alone, 1);
    EXPECT_EQ(ratioOf(together, static_cast<int64_t>(i)), expected)
        << "caption " << i << " over " << picture;
    low += expected.has_value();
  }
  EXPECT_EQ(low, 6u);  // all but the caption over black
}

// What drowns a voice is the loudest sound under it, lowered by what brings
// everything under the voice 10 dB below it.
TEST(TimelineCheckTest, TheSoundThatDrownsAVoiceIsNamedWithHowFarToLowerIt) {
  using render::HeardSound;
  using render::SoundSource;
  const HeardSound music{SoundSource::Audio, "music", 0, 0};
  const HeardSound clip{SoundSource::Clip, "walk", 0, 0};
  const HeardSound line{SoundSource::Speech, "", 3, 0};
  const auto at = [](HeardSound sound, double db) {
    sound.db = db;
    return sound;
  };
  // The total of several sounds under the voice, as the mix measures it.
  const auto sum = [](std::initializer_list<double> levels) {
    double power = 0;
    for (double db : levels) power += std::pow(10.0, db / 10);
    return 10 * std::log10(power);
  };
  struct Case {
    const char* name;
    render::MixLevel level;
    std::optional<checks::Masking> masking;
  };
  const Case cases[] = {
      {"music 6 dB under the voice, 4 dB short", {-20, -26, {at(music, -26)}}, {{0, 4, 0}}},
      {"a clip's sound 5 dB over the voice", {-20, -15, {at(clip, -15)}}, {{0, 15, 0}}},
      {"another line as loud", {-18, -18, {at(line, -18)}}, {{0, 10, 0}}},
      {"a few hundredths past a whole decibel do not ask for one more",
       {-20, -25.97, {at(music, -25.97)}},
       {{0, 4, 0}}},
      {"two sounds: the loudest lowered alone is enough",
       {-20, sum({-24, -40}), {at(clip, -24), at(music, -40)}},
       {{0, 7, 0}}},  // 10·log10(10^-2.4 / (10^-3 - 10^-4)) = 6.5
      {"two sounds too loud for one alone: both come down",
       {-20, sum({-24, -25}), {at(clip, -24), at(music, -25)}},
       {{0, 9, 1}}},  // the sum, -21.5 dB, 8.5 dB over -30
      {"a voice 11 dB over the rest is clear", {-20, -31, {at(music, -31)}}, std::nullopt},
      {"nothing heard can be named", {-120, -100, {}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto masking = checks::MaskingOf(c.level, checks::kSpeechHeadroomDb);
    ASSERT_EQ(masking.has_value(), c.masking.has_value()) << c.name;
    if (!masking) continue;
    EXPECT_EQ(masking->sound, c.masking->sound) << c.name;
    EXPECT_EQ(masking->lowerDb, c.masking->lowerDb) << c.name;
    EXPECT_EQ(masking->together, c.masking->together) << c.name;
  }
}

// The mix as FFmpeg makes it, measured: what is heard under a quiet voice is
// named (music, a clip's sound, another line) with how far to lower it, music
// that has stopped is not blamed, and ducking clears loud music.
TEST(TimelineCheckTest, SpeechDrownedByTheRestOfTheMixIsHeard) {
  ASSERT_FALSE(FindInPath("ffmpeg").empty())
      << "this test needs ffmpeg (scripts/install-deps.sh installs it)";
  rendering_test::TempFolder folder;
  auto provider = std::make_shared<rendering_test::FakeSessionDirProvider>(folder / "session");
  // Music and a clip's sound at -9 dB (a tone of amplitude 0.5), the voice
  // at -15 dB (0.25).
  ASSERT_TRUE(testing::WriteTone(provider->resources() + "/audio/music.wav", 4, 0.5, 440));
  ASSERT_TRUE(testing::WriteTone(provider->resources() + "/audio/voice.wav", 1.5, 0.25, 880));
  std::filesystem::create_directories(provider->resources() + "/video");
  ASSERT_TRUE(
      testing::MakeClip(provider->resources() + "/video/walk.mp4", testing::ClipKind::SoundOnly));
  Pictures pictures;
  const auto night = pictures.Add("night", 1280, 720, {10, 20, 60, 255});
  models::Resource walk{.id = "walk", .name = "Walk on the beach", .type = "video"};
  walk.video = models::VideoData{
      "video/walk.mp4",
      models::VideoMeta{.width = 64, .height = 48, .duration = 3000, .hasAudio = true}};
  models::Resource music = rendering_test::AudioRecord("music", "audio/music.wav");
  music.name = "Theme";
  render::AudioMaker maker(provider, std::make_shared<rendering_test::FakeAppSettingsRepository>());
  const auto resources = rendering_test::Resources(
      {night, walk, music, rendering_test::AudioRecord("voice", "audio/voice.wav")});
  const auto line = [](const std::string& text, double from) {
    return Voiced(SpeechEvent(text, "A", from, from + 1.5), "voice");
  };
  // A clip of 3 s shown from 0 s at 0.6 of its volume.
  const auto clip = SizedByFrameWidth(
      ImageEvent(0.0, 3.0, {models::build::VideoEntry("walk", 0.0, 0.0, 0.6)}), 1.0);
  struct Case {
    const char* name;
    std::vector<models::Event> added;  // to a night backdrop, the line at 1 s as event 1
    bool duck;
    std::string source;  // none: not masked
    std::string named;
    int64_t lowerDb = 0;
  };
  // At 0.6 the tones of amplitude 0.5 are at -13.5 dB, 1.6 dB over the voice:
  // 11.6 dB short of the 10 it needs.
  const Case cases[] = {
      {"music under the voice", {AudioEvent("music", 0.0, 4.0, 0.6)}, false, "audio", "Theme", 12},
      {"music a tenth of the voice's level (-26 dB)",
       {AudioEvent("music", 0.0, 4.0, 0.025)},
       false,
       "",
       "",
       0},
      {"loud music ducked under the voice", {AudioEvent("music", 0.0, 4.0, 1.0)}, true, "", "", 0},
      {"the clip's own sound, the music having stopped before the line",
       {AudioEvent("music", 0.0, 0.5, 1.0), clip},
       false,
       "clip",
       "Walk on the beach",
       12},
      // The other line is heard over 0.9 s of the 1.5 s of the first:
      // 2.2 dB under it, 7.8 dB short.
      {"another line at the same time",
       {line("Over here!", 1.6)},
       false,
       "speech",
       "Over here!",
       8},
  };
  for (const Case& c : cases) {
    std::vector<models::Event> events = {Backdrop("night", 0, 4), line("Hello", 1.0)};
    events.insert(events.end(), c.added.begin(), c.added.end());
    const auto timeline = Timeline(events);
    models::ProjectSettingData settings{.video = kVideo};
    if (c.duck) settings.mix = models::MixSettings{.duckUnderSpeech = true};
    render::FrameCalculator calculator(pictures.source);
    CheckContext context{.calculator = calculator};
    context.present = [](const models::Resource&) { return true; };
    context.measureMix = [&](const models::TimelineData& heard,
                             const std::vector<render::MixSpan>& spans) {
      auto clipSounds = calculator.ClipSounds(resources, heard);
      EXPECT_TRUE(clipSounds);
      return maker.MeasureLevels(render::SoundOf(heard), resources.resources, 4.0, *clipSounds,
                                 render::MixOptionsOf(heard, settings), spans);
    };
    auto found = checks::CheckTimeline(context, resources, timeline, settings);
    ASSERT_TRUE(found) << found.error().Text();
    const auto masked = std::ranges::find_if(
        *found, [](const auto& p) { return p.code == "speech.masked" && p.event == 1; });
    ASSERT_EQ(masked != found->end(), !c.source.empty()) << c.name;
    if (masked == found->end()) continue;
    EXPECT_EQ(masked->startMs, 1000) << c.name;
    EXPECT_EQ(ValueOf(*masked, "source"), c.source) << c.name;
    EXPECT_EQ(ValueOf(*masked, "name"), c.named) << c.name;
    EXPECT_EQ(ValueOf(*masked, "lowerDb"), std::to_string(c.lowerDb)) << c.name;
    EXPECT_EQ(ValueOf(*masked, "other"), c.source == "speech" ? "2" : "") << c.name;
    EXPECT_EQ(ValueOf(*masked, "together"), "") << c.name;
  }
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// Each quick fix leaves a timeline in which its problem is gone and nothing
// new is wrong.
TEST(TimelineCheckTest, QuickFixesMendTheirProblem) {
  Pictures pictures;
  const auto night = pictures.Add("night", 1280, 720, {10, 20, 60, 255});
  const auto sky = pictures.Add("sky", 1280, 720, {250, 250, 250, 255});
  const auto resources = rendering_test::Resources({night, sky});
  const auto at = [](double x, double y) {
    return std::vector<models::PositionValue>{{x, y, std::nullopt}};
  };
  struct Case {
    const char* name;
    std::vector<models::Event> events;
    std::string code;
  };
  const Case cases[] = {
      {"a caption off the right edge",
       {Backdrop("night", 0, 4), TextEvent(0.0, 4.0, "Goodbye for now", Style(), at(1.1, 0.5))},
       "text.outside_frame"},
      {"a caption larger than the frame",
       {Backdrop("night", 0, 4),
        TextEvent(0.0, 4.0, "Enormous", Style(400, "FFFFFF", 1.0), at(0.5, 0.5))},
       "text.outside_frame"},
      {"two captions on top of each other",
       {Backdrop("night", 0, 4), TextEvent(0.0, 4.0, "First", Style(), at(0.5, 0.8)),
        TextEvent(1.0, 3.0, "Second", Style(), at(0.5, 0.8))},
       "text.overlap"},
      {"white on a white sky",
       {Backdrop("sky", 0, 4), TextEvent(0.0, 4.0, "Hello", Style(), at(0.5, 0.5))},
       "text.low_contrast"},
      {"a black second between pictures",
       {Backdrop("night", 0, 1), Backdrop("sky", 2, 3),
        TextEvent(2.0, 3.0, "Late", Style(40, "000000"), at(0.5, 0.5))},
       "frame.empty"},
  };
  for (const Case& c : cases) {
    const auto timeline = Timeline(c.events);
    const Checked before = Check(pictures, resources, timeline);
    const TimelineProblem* problem = Find(before, c.code);
    ASSERT_NE(problem, nullptr) << c.name;
    render::FrameCalculator calculator(pictures.source);
    auto fixed = checks::QuickFix(calculator, resources, timeline, {.video = kVideo}, *problem);
    ASSERT_TRUE(fixed) << c.name << ": " << fixed.error().Text();
    ASSERT_TRUE(fixed->has_value()) << c.name;
    const Checked after = Check(pictures, resources, **fixed);
    EXPECT_TRUE(after.codes.empty()) << c.name << ": " << *after.codes.begin();
  }
  // These are the kinds the table offers a quick fix for, with speech masked
  // by music, which the use case mends in the project's mix settings.
  std::set<std::string> mended{"speech.masked"};
  for (const Case& c : cases) mended.insert(c.code);
  std::set<std::string> offered;
  for (const checks::ProblemCode& code : checks::kAllProblemCodes) {
    if (code.mend == checks::Mend::Quick) offered.insert(std::string(code.name));
  }
  EXPECT_EQ(mended, offered);
  // The gap is closed by moving the later events 1 s earlier.
  const auto gap = Timeline({Backdrop("night", 0, 1), Backdrop("sky", 2, 3)});
  const Checked found = Check(pictures, resources, gap);
  render::FrameCalculator calculator(pictures.source);
  auto closed =
      checks::QuickFix(calculator, resources, gap, {.video = kVideo}, found.problems.at(0));
  ASSERT_TRUE(closed && closed->has_value());
  EXPECT_EQ((**closed).timeline[1].image->startTime.ToMilliseconds(), 1000);
  EXPECT_EQ((**closed).timeline[1].image->endTime.ToMilliseconds(), 2000);
}

// The command line and the model read each kind of problem in a sentence of
// its own.
TEST(TimelineCheckTest, EachKindOfProblemHasItsOwnSentence) {
  std::set<std::string> sentences;
  for (const checks::ProblemCode& code : checks::kAllProblemCodes) {
    const std::string sentence = checks::DescribeProblem({.code = std::string(code.name)});
    EXPECT_FALSE(sentence.starts_with("Problem ")) << code.name << ": " << sentence;
    EXPECT_TRUE(sentences.insert(sentence).second) << code.name << ": " << sentence;
  }
}

// The command line and the model read what drowns a line and by how much to
// lower it, and which line when it is another.
TEST(TimelineCheckTest, TheMaskingSentenceNamesTheSoundAndTheAmount) {
  const ErrorValues levels{{"speechDb", -15}, {"otherDb", -13}, {"headroom", 10}};
  const auto masked = [&](ErrorValues named) {
    named.insert(named.begin(), levels.begin(), levels.end());
    return checks::DescribeProblem({.code = "speech.masked", .values = named});
  };
  const std::string tail =
      " (the voice is at -15 dB, the sound under it at -13 dB; it should stay at least 10 dB "
      "below the voice).";
  EXPECT_EQ(masked({{"source", "audio"}, {"name", "Theme"}, {"lowerDb", 12}}),
            "The audio \"Theme\" is too loud under this line: lower it by 12 dB" + tail);
  EXPECT_EQ(masked({{"source", "clip"}, {"name", "Walk"}, {"lowerDb", 4}}),
            "The sound of the clip \"Walk\" is too loud under this line: lower it by 4 dB" + tail);
  EXPECT_EQ(
      masked({{"source", "speech"}, {"name", "Over here!"}, {"other", 2}, {"lowerDb", 8}}),
      "The voice of line 2 (\"Over here!\") is too loud under this line: lower it by 8 dB" + tail);
  EXPECT_EQ(masked({{"source", "clip"}, {"lowerDb", 9}, {"together", 2}}),
            "The sound of other clips and 2 other sound(s) are too loud under this line: lower "
            "them all by 9 dB" +
                tail);
}

}  // namespace
}  // namespace zelk
