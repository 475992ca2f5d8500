/*
 * Checks FramePreview against a real resource manager, frame calculator and frame maker that read
 * pictures from a temporary folder. Resources, timeline and project settings come from in-memory
 * fakes that a test can fill, empty or make fail. Each test sets those documents, renders an
 * instant, decodes the base64 PNG and checks its size and chosen pixels. The last test covers the
 * names FramePathBeside picks for saved frames.
 */
#include "backend/usecase/frame_preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "backend/base/base64.h"
#include "backend/base/file.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

// Load answers the set failure first, or else the stored document, which a test empties to make
// the data missing.
template <class Repository, class Document>
class FakeDocumentRepository : public Repository {
 public:
  Result<std::optional<Document>> Load() override {
    if (failure) return std::unexpected(*failure);
    return document;
  }
  Result<std::string> LoadPlain() override { return std::string(); }
  // Keeps the value and counts the save, and ModifiedAt reports that count as the change time.
  Status Save(const Document& value) override {
    document = value;
    ++saves;
    return Ok();
  }
  // Each save counts as a later change.
  Result<int64_t> ModifiedAt() override { return saves; }
  std::optional<Document> document;
  int64_t saves = 0;
  std::optional<Error> failure;
};

// File operations succeed without touching disk, except LoadResourceRawFile, which always fails
// with "unused".
class FakeResources final : public FakeDocumentRepository<domain::repository::ResourcesRepository,
                                                          models::ResourcesData> {
 public:
  Status DeleteResourceRawFile(const std::string&, const std::string&) override { return Ok(); }
  Status SavePlain(const std::string&) override { return Ok(); }
  Result<domain::repository::LoadResourceRawFileOutput> LoadResourceRawFile(
      const std::string&, const std::string&) override {
    return Fail("unused");
  }
  Status SaveResourceRawFile(const std::string&, const std::string&,
                             const domain::repository::AddResourceRawFileInput&) override {
    return Ok();
  }
};
class FakeTimeline final
    : public FakeDocumentRepository<domain::repository::TimelineRepository, models::TimelineData> {
 public:
  Status SavePlain(const std::string&) override { return Ok(); }
};
using FakeSettings = FakeDocumentRepository<domain::repository::ProjectSettingsRepository,
                                            models::ProjectSettingData>;

class FramePreviewTest : public ::testing::Test {
 protected:
  // Sets up one picture resource "red", an empty timeline and a 1920 × 1080 project, and writes a
  // 100 × 50 red PNG to disk. ReportsEachFailingStep calls this again to restore the documents
  // between cases.
  void SetUp() override {
    resources->document = Resources({ImageRecord("red", "images/red.png")});
    timeline->document = Timeline({});
    settings->document = models::ProjectSettingData{{1920, 1080, 30}};
    WriteFile(provider->resources() + "/images/red.png", SolidPng(100, 50, {255, 0, 0}));
  }

  // RenderFrame answers base64 text, which is decoded and read as PNG; an error at any step is
  // passed up unchanged.
  Result<DecodedPng> Render(const std::string& time) {
    auto base64 = preview->RenderFrame(time);
    if (!base64) return std::unexpected(base64.error());
    auto png = Base64Decode(*base64);
    if (!png) return std::unexpected(png.error());
    return ReadPng(*png);
  }

  // Members are built in declaration order: the folder before the provider that points into it,
  // the provider before the manager, and all of them before preview.
  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder.path());
  std::shared_ptr<render::IResourceManager> manager =
      render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
  std::shared_ptr<FakeResources> resources = std::make_shared<FakeResources>();
  std::shared_ptr<FakeTimeline> timeline = std::make_shared<FakeTimeline>();
  std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
  std::shared_ptr<usecase::FramePreview> preview =
      usecase::NewFramePreview(render::NewFrameCalculator(manager), manager,
                               render::NewFrameMaker(manager), resources, timeline, settings);
};

// The preview keeps the video's ratio: 1920 × 1080 comes out 800 wide and 1080 × 800 / 1920 = 450
// high, while 640 × 480 comes out unchanged.
TEST_F(FramePreviewTest, AnEmptyTimelineGivesABlackPictureOfThePreviewSize) {
  auto png = Render("00:00:00.0");
  ASSERT_TRUE(png) << png.error().Text();
  EXPECT_EQ(png->width, 800);
  EXPECT_EQ(png->height, 450);
  EXPECT_EQ(png->At(400, 200).r, 0);
  EXPECT_EQ(png->At(400, 200).a, 255);

  settings->document->video = {640, 480, 30};
  png = Render("00:00:00.0");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 640);
  EXPECT_EQ(png->height, 480);
}

TEST_F(FramePreviewTest, ShowsWhatIsActiveAtTheInstant) {
  timeline->document =
      Timeline({ImageEvent("00:00:01.000", "00:00:02.000", {ImageEntry("red", "00:00:01.000")})});
  // 0.999 falls just before the 1.000 start and 5.000 falls after the 2.000 end, so only the
  // middle instant shows red.
  auto before = Render("00:00:00.999");
  auto during = Render("00:00:01.5");
  auto after = Render("00:00:05.000");
  ASSERT_TRUE(before && during && after);
  EXPECT_EQ(before->At(10, 10).r, 0);
  // Its own 100 × 50 pixels of the 1920 × 1080 video, scaled with the frame
  // to the 800-pixel preview: about 41.7 × 20.8.
  EXPECT_EQ(during->At(10, 10).r, 255);
  // The pixel (40, 19) lies just inside that 41.7 × 20.8 corner, while x 43 and y 22 fall past its
  // right and bottom edges.
  EXPECT_EQ(during->At(40, 19).r, 255);
  EXPECT_EQ(during->At(43, 10).r, 0);
  EXPECT_EQ(during->At(10, 22).r, 0);
  EXPECT_EQ(after->At(10, 10).r, 0);
}

TEST_F(FramePreviewTest, ShowsAChangedPictureFileAtTheNextPreview) {
  timeline->document = Timeline({ImageEvent("00:00:00.000", "00:00:02.000", {ImageEntry("red")})});
  ASSERT_EQ(Render("00:00:00.5")->At(5, 5).r, 255);
  // The file is rewritten blue and wider between the two renders, so a cached older picture would
  // still show red.
  WriteFile(provider->resources() + "/images/red.png", SolidPng(120, 50, {0, 0, 255}));
  auto changed = Render("00:00:00.5");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->At(5, 5).b, 255);
  EXPECT_EQ(changed->At(5, 5).r, 0);
}

TEST_F(FramePreviewTest, TheSafeAreaIsDrawnOverThePreviewOnlyAndASavedFrameHasTheFullSize) {
  // This is a portrait 1080 × 1920 frame with the picture sized to the frame's width, so red fills
  // the top of the frame.
  settings->document->video = {1080, 1920, 30};
  timeline->document =
      Timeline({SizedByFrameWidth(ImageEvent(0.0, 2.0, {ImageEntry("red")}), 1.0)});
  auto base64 = preview->RenderFrame("00:00:00.5", usecase::FramePreview::Overlay::SafeArea);
  ASSERT_TRUE(base64) << base64.error().Text();
  auto overlaid = ReadPng(*Base64Decode(*base64));
  auto plain = Render("00:00:00.5");
  ASSERT_TRUE(overlaid && plain);
  ASSERT_EQ(overlaid->width, plain->width);
  // The band the platforms cover at the top is shaded; the middle is not.
  const int x = plain->width / 2, top = 5, middle = plain->height / 2;
  EXPECT_NE(overlaid->At(x, top).b, plain->At(x, top).b);
  EXPECT_EQ(overlaid->At(x, middle).r, plain->At(x, middle).r);

  // The cover picture: the project's own size, and no overlay.
  auto full = preview->RenderFullFrame("00:00:00.5");
  ASSERT_TRUE(full) << full.error().Text();
  // RenderFullFrame answers PNG bytes directly with no base64 step; red with no blue at the top
  // shows that nothing is shaded.
  auto picture = ReadPng(*full);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 1080);
  EXPECT_EQ(picture->height, 1920);
  EXPECT_EQ(picture->At(540, 10).r, 255);
  EXPECT_EQ(picture->At(540, 10).b, 0);
}

TEST_F(FramePreviewTest, ReportsEachFailingStep) {
  auto timed = LinearAnimationRecord("timed", {"red"});
  // Changing the linear animation into a "timeline" one leads to the unsupported-animation error
  // expected below.
  timed.imageAnimation->type = "timeline";
  struct Case {
    std::function<void()> arrange;
    std::string time;
    std::string error;
  };
  // Each case sets up one fault and gives the start of the error it should cause; the first case
  // uses a one-digit hour.
  const std::vector<Case> cases = {
      {[] {}, "0:00:01.0",
       "invalid time format: invalid time format: 0:00:01.0 (expected HH:MM:SS.m)"},
      {[&] { resources->failure = Error("disk"); }, "00:00:00.0",
       "failed to load resources data: disk"},
      {[&] { resources->document.reset(); }, "00:00:00.0", "resources data not found"},
      {[&] { timeline->failure = Error("disk"); }, "00:00:00.0",
       "failed to load timeline data: disk"},
      {[&] { timeline->document.reset(); }, "00:00:00.0", "timeline data not found"},
      {[&] { settings->failure = Error("disk"); }, "00:00:00.0",
       "failed to load project settings data: disk"},
      {[&] { settings->document.reset(); }, "00:00:00.0", "project settings data not found"},
      {[&] {
         resources->document->resources.push_back(timed);
         timeline->document =
             Timeline({ImageEvent("00:00:00.000", "00:00:02.000", {LoopEntry("timed", 1)})});
       },
       "00:00:01.0", "failed to calculate frame: timeline animation is not supported yet"},
      {[&] {
         settings->document->video = {801, 1, 30};
       },
       "00:00:00.0", "failed to generate frame image: failed to encode frame image: "},
  };
  for (const Case& c : cases) {
    // SetUp restores the documents but not the failures, so the failures are cleared by hand
    // before each case is arranged.
    SetUp();
    resources->failure.reset();
    timeline->failure.reset();
    settings->failure.reset();
    c.arrange();
    auto result = preview->RenderFrame(c.time);
    ASSERT_FALSE(result) << c.error;
    // Only the expected prefix is compared, so the encoder's detail after it may vary.
    EXPECT_EQ(result.error().Text().substr(0, c.error.size()), c.error);
  }
}

// A saved frame is named after the video and the instant, and never takes
// the name of a file that exists.
TEST(FramePathBesideTest, NamesTheFrameAfterTheVideoAndTheInstantAndSkipsTakenNames) {
  // The name joins the video's stem with minutes, seconds and milliseconds: 00:00:03.250 gives
  // holiday-00m03s250.png. Once that file exists, -2 is added, and then -3.
  TempFolder folder;
  const std::string video = folder.path() + "/holiday.mp4";
  const auto name = [&](const std::string& time) {
    return std::filesystem::path(usecase::FramePathBeside(video, time)).filename().string();
  };
  EXPECT_EQ(name("00:00:03.250"), "holiday-00m03s250.png");
  EXPECT_EQ(name("00:12:00.000"), "holiday-12m00s000.png");
  ASSERT_TRUE(WriteFileAtomically(folder.path() + "/holiday-00m03s250.png", "x", 0644));
  EXPECT_EQ(name("00:00:03.250"), "holiday-00m03s250-2.png");
  ASSERT_TRUE(WriteFileAtomically(folder.path() + "/holiday-00m03s250-2.png", "x", 0644));
  EXPECT_EQ(name("00:00:03.250"), "holiday-00m03s250-3.png");
}

}  // namespace
}  // namespace zelk::rendering_test
