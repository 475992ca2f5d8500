#include "backend/usecase/timeline_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "backend/base/file.h"
#include "backend/base/process.h"
#include "backend/domain/models/json_codec.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/render/resource_manager.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"
#include "tests/support/sound_measure.h"

namespace zelk::rendering_test {
namespace {

namespace fs = std::filesystem;
using domain::models::build::VideoEntry;
using nlohmann::json;

// A 160 × 90 project at 10 frames a second, its media made for the test:
// flat-colour pictures, a clip (red, green, blue, a second each, with a
// 440 Hz tone of amplitude 0.5) and a tone.
class TimelineExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FindInPath("ffmpeg").empty() || FindInPath("ffprobe").empty())
        << "these tests need ffmpeg and ffprobe (scripts/install-deps.sh installs them)";
    fs::create_directories(provider->resources() + "/video");
    fs::create_directories(out.path());
    for (const auto& [id, colour] :
         {std::pair{"red", Rgba{255, 0, 0}}, std::pair{"green", Rgba{0, 255, 0}},
          std::pair{"white", Rgba{255, 255, 255}}}) {
      WriteFile(provider->resources() + "/images/" + id + ".png", SolidPng(32, 18, colour));
      resources.resources.push_back(ImageRecord(id, std::string("images/") + id + ".png"));
    }
    ASSERT_TRUE(zelk::testing::MakeClip(provider->resources() + "/video/colours.mp4",
                                        zelk::testing::ClipKind::Colours));
    models::Resource clip;
    clip.id = "colours";
    clip.name = "Colours";
    clip.type = "video";
    clip.video = models::VideoData{"video/colours.mp4", models::VideoMeta{64, 48, 3000, true}};
    resources.resources.push_back(clip);
    ASSERT_TRUE(zelk::testing::WriteTone(provider->resources() + "/audio/tone.wav", 1, 0.5));
    models::Resource tone = AudioRecord("tone", "audio/tone.wav");
    tone.audio->meta.duration = 1000;
    resources.resources.push_back(tone);
    settings.video = {160, 90, 10};
    // Red, green, then the clip's blue second; the cut into the clip falls
    // between two frames (20.5), so it is on frame 21 as zelk draws it. A
    // white picture covers the top-left quarter from 0.5 s to 1.5 s; the
    // tone plays at a quarter for the first second, the clip's at a half.
    timeline = Timeline({
        SizedByFrameWidth(ImageEvent(0.0, 1.0, {ImageEntry("red")}), 1.0),
        SizedByFrameWidth(ImageEvent(1.0, 2.05, {ImageEntry("green", 1.0)}), 1.0),
        SizedByFrameWidth(ImageEvent(2.05, 3.0, {VideoEntry("colours", 2.05, 2.0, 0.5)}), 1.0),
        SizedByFrameWidth(ImageEvent(0.5, 1.5, {ImageEntry("white", 0.5)}, {{0, 0, std::nullopt}},
                                     {"top-left", "top-left"}, 1),
                          0.5),
        AudioEvent("tone", 0.0, 1.0, 0.25),
        TextEvent(0.0, 3.0, "Hello", Style(12), {{0.5, 0.9, std::nullopt}}),
    });
  }

  Result<usecase::ExportReport> Export(const std::string& format, const std::string& path,
                                       usecase::ExportMedia media = usecase::ExportMedia::Copy) {
    const std::string session = folder / "session";
    WriteFile(session + "/resources.json", *domain::models::EncodeJson(resources));
    WriteFile(session + "/timeline.json", *domain::models::EncodeJson(timeline));
    WriteFile(session + "/project-settings.json", *domain::models::EncodeJson(settings));
    auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
    auto exporter = usecase::NewTimelineExport(
        render::NewFrameCalculator(manager),
        infrastructure::repository::NewSessionDocumentsRepositories(provider));
    return exporter->Execute(format, path, media);
  }

  // The names in a folder, sorted.
  static std::vector<std::string> Listing(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder / "session");
  TempFolder out;
  models::ResourcesData resources;
  models::TimelineData timeline;
  models::ProjectSettingData settings;
};

// Which colour a pixel is, as in the clip tests; encoding moves colours a little.
std::string Named(int r, int g, int b) {
  const auto high = [](int v) { return v > 190; };
  const auto low = [](int v) { return v < 70; };
  if (high(r) && high(g) && high(b)) return "white";
  if (low(r) && low(g) && low(b)) return "black";
  if (high(r) && low(g) && low(b)) return "red";
  if (low(r) && high(g) && low(b)) return "green";
  if (low(r) && low(g) && high(b)) return "blue";
  return "other";
}

// The colour of pixel (x, y) of frame `number` of a video.
std::string ColourAt(const std::string& video, int number, int x, int y) {
  auto pixel = RunProcess("ffmpeg",
                          {"-v", "error", "-i", video, "-vf",
                           "select=eq(n\\," + std::to_string(number) +
                               "),crop=2:2:" + std::to_string(x) + ":" + std::to_string(y),
                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                          {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
  if (!pixel || pixel->output.size() < 3) return "missing";
  const auto at = [&](size_t i) { return static_cast<unsigned char>(pixel->output[i]); };
  return Named(at(0), at(1), at(2));
}

int64_t FrameCountOf(const std::string& video) {
  auto probe = RunProcess("ffprobe",
                          {"-v", "error", "-select_streams", "v:0", "-count_frames",
                           "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", video},
                          {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
  return probe ? std::strtoll(probe->output.c_str(), nullptr, 10) : -1;
}

TEST_F(TimelineExportTest, MeltRendersTheExportWithItsLengthColoursCutsAndVolumes) {
  if (FindInPath("melt").empty()) GTEST_SKIP() << "melt is not installed";
  auto report = Export("mlt", out / "cut.mlt");
  ASSERT_TRUE(report) << report.error().Text();
  const std::string video = out / "melt.mp4";
  auto rendered = RunProcess("melt",
                             {out / "cut.mlt", "-silent", "-consumer", "avformat:" + video,
                              "acodec=pcm_s16le", "f=mov", "vcodec=libx264", "crf=1"},
                             {.capture = OutputCapture::Combined, .timeout = std::nullopt});
  ASSERT_TRUE(rendered) << rendered.error().Text();

  // zelk's video of this timeline has 30 frames (3 s at 10 frames a second).
  const int64_t frames = FrameCountOf(video);
  RecordProperty("frames", std::to_string(frames));
  EXPECT_NEAR(frames, 30, 1);
  struct Case {
    int frame, x, y;
    const char* colour;
  };
  const Case cases[] = {
      {3, 120, 60, "red"},    {3, 20, 10, "red"},    // before the white picture
      {7, 120, 60, "red"},    {7, 20, 10, "white"},  // the white picture over the top-left quarter
      {12, 20, 10, "white"},  {15, 120, 60, "green"},  // the middle of the green picture
      {20, 120, 60, "green"},                          // the last frame before 2.05 s
      {21, 120, 60, "blue"},                           // the clip from frame 21, its third second
      {25, 120, 60, "blue"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourAt(video, c.frame, c.x, c.y), c.colour)
        << "frame " << c.frame << " at " << c.x << "," << c.y;
  }

  // The tone at a quarter (−12 dB) and the clip's tone at a half (−6 dB) of
  // what their files hold.
  const double tone =
      zelk::testing::Measure(provider->resources() + "/audio/tone.wav", 0.2, 0.6).mean;
  const double clip =
      zelk::testing::Measure(provider->resources() + "/video/colours.mp4", 2.2, 0.6).mean;
  const double heardTone = zelk::testing::Measure(video, 0.2, 0.6).mean;
  const double heardClip = zelk::testing::Measure(video, 2.2, 0.6).mean;
  RecordProperty("tone", std::to_string(tone) + " dB in its file, " + std::to_string(heardTone) +
                             " dB in melt's video at a quarter");
  RecordProperty("clip", std::to_string(clip) + " dB in its file, " + std::to_string(heardClip) +
                             " dB in melt's video at a half");
  EXPECT_NEAR(heardTone, tone + 20 * std::log10(0.25), 1.0);
  EXPECT_NEAR(heardClip, clip + 20 * std::log10(0.5), 1.0);
}

// One item of an OpenTimelineIO track as the test reads it back: a clip
// (its name and source start) or a gap, where it lies on the track.
struct Item {
  std::string kind;  // "Clip.2", "Gap.1" or "Transition.1"
  std::string name;
  int64_t start = 0;   // frames on the track
  int64_t length = 0;  // frames
  int64_t from = 0;    // frames into the media
  friend bool operator==(const Item&, const Item&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << item.kind << " " << item.name << " at " << item.start << " for " << item.length
               << " from " << item.from;
  }
};

// A RationalTime.1 at 10 frames a second, in frames.
int64_t Frames(const json& time) {
  EXPECT_EQ(time.at("OTIO_SCHEMA"), "RationalTime.1");
  EXPECT_EQ(time.at("rate").get<double>(), 10.0);
  return static_cast<int64_t>(time.at("value").get<double>());
}

TEST_F(TimelineExportTest, OpenTimelineIoTracksHoldTheTimelinesTimesAndRelativeMedia) {
  // A voiced line, heard from 1.2 s for its 0.8 s recording.
  ASSERT_TRUE(zelk::testing::WriteTone(provider->resources() + "/audio/line.wav", 0.8, 0.3));
  models::Resource line = AudioRecord("line", "audio/line.wav");
  line.audio->meta.duration = 800;
  // Voiced lines are named after their files: the copy keeps one extension.
  line.name = "line.wav";
  resources.resources.push_back(line);
  timeline.timeline.push_back(
      domain::models::build::Voiced(SpeechEvent("Hi there", "narrator", 1.2, 2.0), "line"));
  auto report = Export("otio", out / "cut.otio");
  ASSERT_TRUE(report) << report.error().Text();
  const json document = json::parse(ReadFile(out / "cut.otio"));
  ASSERT_EQ(document.at("OTIO_SCHEMA"), "Timeline.1");
  const json& stack = document.at("tracks");
  ASSERT_EQ(stack.at("OTIO_SCHEMA"), "Stack.1");
  std::map<std::string, std::vector<Item>> tracks;
  std::map<std::string, std::string> kinds;
  for (const json& track : stack.at("children")) {
    ASSERT_EQ(track.at("OTIO_SCHEMA"), "Track.1");
    const std::string name = track.at("name");
    kinds[name] = track.at("kind");
    int64_t at = 0;
    for (const json& child : track.at("children")) {
      Item item{child.at("OTIO_SCHEMA"), child.at("name"), at};
      if (item.kind != "Transition.1") {
        const json& range = child.at("source_range");
        EXPECT_EQ(range.at("OTIO_SCHEMA"), "TimeRange.1");
        item.length = Frames(range.at("duration"));
        item.from = Frames(range.at("start_time"));
        at += item.length;
      }
      if (item.kind == "Clip.2") {
        const json& media = child.at("media_references").at(child.at("active_media_reference_key"));
        if (media.at("OTIO_SCHEMA") == "ExternalReference.1") {
          // Relative to the document, and there.
          const std::string url = media.at("target_url");
          EXPECT_TRUE(url.starts_with("cut-media/")) << url;
          EXPECT_TRUE(fs::is_regular_file(out / url)) << url;
        } else {
          EXPECT_EQ(media.at("OTIO_SCHEMA"), "GeneratorReference.1");
          EXPECT_EQ(media.at("parameters").at("text"), "Hello");
        }
      }
      tracks[name].push_back(item);
    }
  }
  // Frames at 10 a second: the cut at 2.05 s on frame 21 as zelk draws it,
  // the clip from its second 2 (frame 20); sound to the nearest frame.
  const std::map<std::string, std::vector<Item>> expected = {
      {"V1",
       {{"Clip.2", "red", 0, 10, 0},
        {"Clip.2", "green", 10, 11, 0},
        {"Clip.2", "Colours", 21, 9, 20}}},
      {"V2", {{"Clip.2", "Hello", 0, 30, 0}}},
      {"V3", {{"Gap.1", "", 0, 5, 0}, {"Clip.2", "white", 5, 10, 0}}},
      {"A1", {{"Clip.2", "tone", 0, 10, 0}}},
      {"A2", {{"Gap.1", "", 0, 12, 0}, {"Clip.2", "line.wav", 12, 8, 0}}},
      {"A3", {{"Gap.1", "", 0, 21, 0}, {"Clip.2", "Colours", 21, 9, 20}}},
  };
  EXPECT_EQ(tracks, expected);
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"V1", "Video"},
                                                       {"V2", "Video"},
                                                       {"V3", "Video"},
                                                       {"A1", "Audio"},
                                                       {"A2", "Audio"},
                                                       {"A3", "Audio"}}));
  EXPECT_EQ(Listing(out.path()), (std::vector<std::string>{"cut-media", "cut.otio", "cut.srt"}));
  EXPECT_EQ(Listing(out / "cut-media"),
            (std::vector<std::string>{"Colours.mp4", "green.png", "line.wav", "red.png", "tone.wav",
                                      "white.png"}));
  EXPECT_NE(ReadFile(out / "cut.srt").find("Hello"), std::string::npos);
}

// A crossfade between two entries, a fade in, a zoom out and a wipe into a
// third entry: what each format carries and what it names as left out.
TEST_F(TimelineExportTest, AnExportNamesWhatItCarriedAndWhatItLeftOut) {
  timeline = Timeline(
      {SizedByFrameWidth(
           WithTransitions(
               ImageEvent(0.0, 3.0,
                          {ImageEntry("red"),
                           WithTransition(ImageEntry("green", 1.0), Change("crossfade", 0.4)),
                           WithTransition(ImageEntry("white", 2.0), Change("wipe-left", 0.4))}),
               Change("fade", 0.5), Change("zoom", 0.5)),
           1.0),
       WithTransitions(TextEvent(0.0, 3.0, "Hello"), Change("fade", 0.5), Change("wipe-up", 0.5))});
  struct Case {
    const char* format;
    std::vector<std::string> carried, notCarried;
  };
  const Case cases[] = {
      {"mlt",
       {"the crossfade into \u201Cgreen\u201D at 00:01, as a dissolve of 0.4 s",
        "the fade in of \u201Cred\u201D at 00:00", "the zoom out of \u201Cred\u201D at 00:00",
        "the fade in of the caption \u201CHello\u201D at 00:00"},
       {"the wipe-left into \u201Cwhite\u201D at 00:02 (a cut there)",
        "the wipe-up out of the caption \u201CHello\u201D at 00:00"}},
      {"otio",
       {"the crossfade into \u201Cgreen\u201D at 00:01, as a dissolve of 0.4 s"},
       {"the wipe-left into \u201Cwhite\u201D at 00:02 (a cut there)",
        "the fade in of \u201Cred\u201D at 00:00", "the zoom out of \u201Cred\u201D at 00:00",
        "the fade in of the caption \u201CHello\u201D at 00:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string path = out / (std::string("changes.") + c.format);
    auto report = Export(c.format, path);
    ASSERT_TRUE(report) << report.error().Text();
    for (const std::string& text : c.carried)
      EXPECT_NE(std::find(report->carried.begin(), report->carried.end(), text),
                report->carried.end())
          << text;
    for (const std::string& text : c.notCarried)
      EXPECT_NE(std::find(report->notCarried.begin(), report->notCarried.end(), text),
                report->notCarried.end())
          << text;
    // The dissolve itself: 4 frames centred on the cut at frame 10.
    const std::string document = ReadFile(path);
    if (std::string(c.format) == "mlt") {
      EXPECT_NE(document.find("<property name=\"mlt_service\">luma</property>"), std::string::npos);
    } else {
      const json tracks = json::parse(document).at("tracks").at("children");
      const json& children = tracks.at(0).at("children");
      ASSERT_GE(children.size(), 2u);
      EXPECT_EQ(children.at(1).at("OTIO_SCHEMA"), "Transition.1");
      EXPECT_EQ(Frames(children.at(1).at("in_offset")) + Frames(children.at(1).at("out_offset")),
                4);
    }
  }
}

TEST_F(TimelineExportTest, AFailedExportLeavesNothingBehind) {
  const std::string file = out / "a-file";
  WriteFile(file, "x");
  struct Case {
    const char* name;
    std::string format, path;
    std::string_view code;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"a folder that does not exist", "mlt", out / "missing/cut.mlt",
       codes::RenderOutputFolderMissing.name, nullptr},
      {"a folder that is a file", "otio", file + "/cut.otio", codes::RenderOutputFolderMissing.name,
       nullptr},
      {"a relative path", "mlt", "cut.mlt", codes::RenderOutputNotAbsolute.name, nullptr},
      {"an unknown format", "edl", out / "cut.edl", codes::ExportUnknownFormat.name, nullptr},
      // After the media were copied.
      {"the document failing as it is written", "otio", out / "cut.otio",
       codes::ExportWriteFailed.name,
       [] { zelk::testing::FailNextAtomicWriteAfterTemporaryFile(); }},
      {"a resource gone from the project", "otio", out / "cut.otio", codes::ResourceMissing.name,
       [&] { std::erase_if(resources.resources, [](auto& r) { return r.id == "green"; }); }},
      {"a media file gone from the project", "mlt", out / "cut.mlt", codes::ResourceMissing.name,
       [&] { fs::remove(provider->resources() + "/images/white.png"); }},
  };
  // Each case spoils one thing (the file removed is the last).
  const models::ResourcesData kept = resources;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resources = kept;
    if (c.before) c.before();
    auto report = Export(c.format, c.path);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().Code(), c.code) << report.error().Text();
    EXPECT_EQ(Listing(out.path()), std::vector<std::string>{"a-file"});
  }
  timeline = {};
  auto empty = Export("mlt", out / "cut.mlt");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Code(), codes::ExportEmptyTimeline.name);
}

}  // namespace
}  // namespace zelk::rendering_test
