/*
 * Checks the render resource manager against real files written into a temporary session folder.
 * It covers telling image and audio names apart, decoding PNG and JPEG into 32-bit words with
 * alpha in the top byte, and decoding pictures no larger than they are drawn. It also covers
 * keeping decoded pictures within a memory budget, preparing reduced copies, key-frame indexes and
 * clip preview copies under cache/media, and validating resource records. The ResourceManagerFiles
 * fixture builds a fake session-dir provider over the temp folder and one manager per test; tests
 * that need limits or another preview-copy policy build a second manager over the same provider.
 * Work started in the background is awaited with WaitForPreparedMedia before the cache is
 * inspected.
 */
#include "backend/render/resource_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "backend/infrastructure/media/libav_video_decoding.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

using render::NewResourceManager;

// One file name with whether it should count as an image and whether as audio; in the table below
// no name is both.
struct NameCase {
  std::string name;
  bool image;
  bool audio;
};

// The manager gets a null provider because telling kinds apart needs no session folder. Only the
// text after the last dot counts, in any case: "a.png.mp3" is audio, and "old.sounds/picture" has
// its only dot in a folder name, so it is neither kind. "movie.mp4" and the empty name are neither
// kind.
TEST(ResourceManagerTest, TellsKindsApartByTheLastExtensionOnly) {
  auto manager = NewResourceManager(nullptr, infrastructure::media::NewVideoDecoding());
  const NameCase cases[] = {
      {"photo.JPG", true, false},
      {"photo.jpeg", true, false},
      {"logo.png", true, false},
      {"clip.M4A", false, true},
      {"voice.wav", false, true},
      {"a.png.mp3", false, true},
      {"song.ogg", false, true},
      {"x.aac", false, true},
      {"old.sounds/picture", false, false},
      {"old.sounds\\picture", false, false},
      {"movie.mp4", false, false},
      {"", false, false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(manager->IsImageResource(c.name), c.image) << c.name;
    EXPECT_EQ(manager->IsAudioResource(c.name), c.audio) << c.name;
  }
}

// Members initialise in declaration order, so folder must come before provider, which reads its
// path, and provider before manager, which is built on it.
class ResourceManagerFiles : public ::testing::Test {
 protected:
  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder.path());
  std::shared_ptr<render::IResourceManager> manager =
      NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
};

// A solid 8×4 JPEG; the channels are compared within 3 because JPEG coding is lossy.
TEST_F(ResourceManagerFiles, DecodesJpegAsOpaquePixelsInCanvasLayout) {
  WriteFile(provider->resources() + "/images/photo.JPG", SolidJpeg(8, 4, {200, 40, 10}));
  auto picture = manager->LoadResource("images/photo.JPG");
  ASSERT_TRUE(picture) << picture.error().Text();
  EXPECT_EQ((*picture)->width, 8);
  EXPECT_EQ((*picture)->height, 4);
  EXPECT_FALSE((*picture)->hasAlpha);
  // Word 9 of an 8-wide picture is in its second row. Each word holds alpha in bits 24–31, then
  // red, green and blue down to the lowest byte.
  const uint32_t word = reinterpret_cast<const uint32_t*>((*picture)->pixels.data())[9];
  EXPECT_EQ(word >> 24, 255u);
  EXPECT_NEAR(static_cast<int>((word >> 16) & 0xFF), 200, 3);
  EXPECT_NEAR(static_cast<int>((word >> 8) & 0xFF), 40, 3);
  EXPECT_NEAR(static_cast<int>(word & 0xFF), 10, 3);
}

// With alpha 128 the colour bytes are stored already multiplied by alpha: red 200 × 128 / 255 ≈
// 100.4 becomes 100, green 100 × 128 / 255 ≈ 50.2 becomes 50.
TEST_F(ResourceManagerFiles, KeepsPngTransparencyPremultiplied) {
  WriteFile(provider->resources() + "/images/logo.png", SolidPng(3, 2, {200, 100, 0, 128}));
  auto picture = manager->LoadResource("images/logo.png");
  ASSERT_TRUE(picture) << picture.error().Text();
  EXPECT_TRUE((*picture)->hasAlpha);
  const uint32_t word = reinterpret_cast<const uint32_t*>((*picture)->pixels.data())[0];
  EXPECT_EQ(word >> 24, 128u);
  EXPECT_EQ((word >> 16) & 0xFF, 100u);  // 200 × 128 / 255
  EXPECT_EQ((word >> 8) & 0xFF, 50u);
}

// A stored path using backslashes reaches the same file as one using forward slashes.
TEST_F(ResourceManagerFiles, AcceptsBackslashSeparatedStoredPaths) {
  WriteFile(provider->resources() + "/images/a.png", SolidPng(2, 2, {1, 2, 3}));
  auto picture = manager->LoadResource("images\\a.png");
  ASSERT_TRUE(picture) << picture.error().Text();
  EXPECT_EQ((*picture)->width, 2);
}

// Only each message's prefix is compared, since what follows the colon comes from the decoder or
// the system. Paths that leave the resources folder, by ".." or by being absolute, are refused by
// their stored form.
TEST_F(ResourceManagerFiles, ReportsLoadFailuresWithTheirMessages) {
  const std::string dir = provider->resources();
  // The eight-byte PNG signature followed by junk: by its content it is taken for a PNG, so it
  // fails in decoding rather than as an unknown format.
  WriteFile(dir + "/images/broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really a png");
  WriteFile(dir + "/images/notes.png", "a text file named like a picture");
  struct Case {
    std::string stored;
    std::string prefix;
  };
  const Case cases[] = {
      {"images/broken.png", "failed to decode PNG file " + dir + "/images/broken.png: "},
      {"images/missing.png", "failed to open resource file " + dir + "/images/missing.png: "},
      {"images/notes.png", "unsupported image format: .png (" + dir +
                               "/images/notes.png is not a PNG or JPEG picture)"},
      {"../outside.png", "unsafe resource path ../outside.png"},
      {"/etc/passwd.png", "unsafe resource path /etc/passwd.png"},
  };
  for (const Case& c : cases) {
    auto picture = manager->LoadResource(c.stored);
    ASSERT_FALSE(picture) << c.stored;
    EXPECT_EQ(picture.error().Text().substr(0, c.prefix.size()), c.prefix)
        << picture.error().Text();
  }
}

// A PNG named .jpg, a JPEG named .png and a name with no extension all give the right size and
// pixels, both from PictureSize and from LoadResource. The green byte is checked because every
// fixture is green 200.
TEST_F(ResourceManagerFiles, ChoosesTheDecoderByContentNotByName) {
  const std::string dir = provider->resources();
  WriteFile(dir + "/images/really-a-png.jpg", SolidPng(6, 3, {10, 200, 30}));
  WriteFile(dir + "/images/really-a-jpeg.png", SolidJpeg(7, 5, {10, 200, 30}));
  WriteFile(dir + "/old.sounds/picture", SolidPng(2, 2, {10, 200, 30}));
  for (auto [stored, width, height] :
       {std::tuple{"images/really-a-png.jpg", 6, 3}, std::tuple{"images/really-a-jpeg.png", 7, 5},
        std::tuple{"old.sounds/picture", 2, 2}}) {
    auto size = manager->PictureSize(stored);
    ASSERT_TRUE(size) << size.error().Text();
    EXPECT_EQ(*size, (models::PictureSize{width, height})) << stored;
    auto picture = manager->LoadResource(stored);
    ASSERT_TRUE(picture) << picture.error().Text();
    EXPECT_EQ((*picture)->width, width) << stored;
    const uint32_t word = reinterpret_cast<const uint32_t*>((*picture)->pixels.data())[0];
    EXPECT_NEAR(static_cast<int>((word >> 8) & 0xFF), 200, 3) << stored;
  }
}

// The JPEG is reduced by 1/2, 1/4 or 1/8 while the result still covers the asked size. 800×600 is
// exactly half, but 801 needs the full 1600. For 390×290 a quarter (400×300) covers and an eighth
// (200×150) does not. For 90×60 the eighth covers, so it is halved once more to 100×75. The PNG is
// halved by averaging: 1000×500 to 250×125 covers 240×100, while 125 would not.
TEST_F(ResourceManagerFiles, DecodesNoLargerThanThePictureIsDrawn) {
  const std::string dir = provider->resources();
  WriteFile(dir + "/images/photo.jpg", SolidJpeg(1600, 1200, {250, 20, 20}));
  WriteFile(dir + "/images/logo.png", SolidPng(1000, 500, {20, 250, 20, 200}));
  struct Case {
    std::string stored;
    int minWidth, minHeight;
    int width, height;  // decoded
  };
  const Case cases[] = {
      {"images/photo.jpg", 0, 0, 1600, 1200},     // full size when nothing is asked
      {"images/photo.jpg", 800, 600, 800, 600},   // exactly half still covers
      {"images/photo.jpg", 801, 10, 1600, 1200},  // a pixel more does not
      {"images/photo.jpg", 390, 290, 400, 300},   // a quarter
      {"images/photo.jpg", 90, 60, 100, 75},      // past an eighth: halved again
      {"images/logo.png", 240, 100, 250, 125},    // PNGs are halved by averaging
      {"images/logo.png", 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    auto picture = manager->LoadResource(c.stored, c.minWidth, c.minHeight);
    ASSERT_TRUE(picture) << picture.error().Text();
    EXPECT_EQ((*picture)->width, c.width) << c.stored << " for " << c.minWidth;
    EXPECT_EQ((*picture)->height, c.height) << c.stored << " for " << c.minWidth;
  }
  // Averaging keeps the colour and its transparency.
  auto small = manager->LoadResource("images/logo.png", 100, 50);
  // The averaged pixel keeps alpha 200 and premultiplied green of 250 × 200 / 255 ≈ 196.
  const uint32_t word = reinterpret_cast<const uint32_t*>((*small)->pixels.data())[0];
  EXPECT_NEAR(static_cast<int>(word >> 24), 200, 2);
  EXPECT_NEAR(static_cast<int>((word >> 8) & 0xFF), 250 * 200 / 255, 2);
}

// The picture budget is 1 MiB. A full 1024×512 decode needs 1024 × 512 × 4 = 2 MiB and is refused
// with its size in the message. Asked for 256×128, the quarter-size decode needs 128 KiB and fits.
TEST_F(ResourceManagerFiles, RefusesPicturesTooLargeToDecode) {
  auto limited =
      NewResourceManager(provider, infrastructure::media::NewVideoDecoding(),
                         {.maxBytes = size_t{1} << 20, .maxPictureBytes = size_t{1} << 20});
  WriteFile(provider->resources() + "/images/big.jpg", SolidJpeg(1024, 512, {1, 2, 3}));
  auto full = limited->LoadResource("images/big.jpg");
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().Text().find("picture too large: 1024×512"), std::string::npos)
      << full.error().Text();
  // Drawn small, the same picture decodes reduced within the limit.
  EXPECT_TRUE(limited->LoadResource("images/big.jpg", 256, 128));
}

// PrepareMedia writes a reduced copy only for the 4000×3000 picture, not the 800×600 one, and
// writes a clip's key-frame times as a JSON list.
TEST_F(ResourceManagerFiles, BigPicturesGetAReducedCopyThatServesThePreviewAndClipsAKeyFrameIndex) {
  WriteFile(provider->resources() + "/images/big.jpg", SolidJpeg(4000, 3000, {30, 60, 200}));
  WriteFile(provider->resources() + "/images/small.jpg", SolidJpeg(800, 600, {30, 60, 200}));
  std::filesystem::create_directories(provider->resources() + "/video");
  ASSERT_TRUE(zelk::testing::MakeClip(provider->resources() + "/video/clip.mp4",
                                      zelk::testing::ClipKind::Colours));
  for (const char* file : {"images/big.jpg", "images/small.jpg", "video/clip.mp4"}) {
    ASSERT_TRUE(manager->PrepareMedia(file)) << file;
  }
  // Cache files sit under the session folder's cache/media, named by the resource's file name
  // followed by what they hold.
  const std::string cache = folder / "cache/media/";
  EXPECT_FALSE(std::filesystem::exists(cache + "small.jpg.reduced"));  // small enough as it is
  ASSERT_TRUE(std::filesystem::exists(cache + "big.jpg.reduced"));
  EXPECT_LT(std::filesystem::file_size(cache + "big.jpg.reduced"),
            ReadFile(provider->resources() + "/images/big.jpg").size());
  // The clip is 3 s with a key frame every 1.5 s.
  EXPECT_EQ(ReadFile(cache + "clip.mp4.keyframes.json"), "[0.000000,1.500000]");

  // Drawn at the preview's size, the picture comes from the copy; at its
  // full size, from its own file.
  auto preview = manager->LoadResource("images/big.jpg", 400, 300);
  ASSERT_TRUE(preview) << preview.error().Text();
  EXPECT_LT((*preview)->width, 4000);
  const uint32_t word = reinterpret_cast<const uint32_t*>((*preview)->pixels.data())[0];
  // Blue is the lowest byte of each word, so a near-200 value shows the copy kept the picture's
  // colour.
  EXPECT_NEAR(static_cast<int>(word & 0xFF), 200, 4);
  auto full = manager->LoadResource("images/big.jpg");
  ASSERT_TRUE(full);
  EXPECT_EQ((*full)->width, 4000);
}

// The blue-ness of a picture's middle pixel: the clip below is blue, then red.
bool BlueInTheMiddle(const domain::models::Picture& picture) {
  // The middle pixel is found at row height/2 times the stride, plus 4 bytes per column up to
  // width/2.
  const uint8_t* pixel = picture.pixels.data() +
                         static_cast<size_t>(picture.height / 2) * picture.stride +
                         static_cast<size_t>(picture.width / 2) * 4;
  return pixel[0] > 190 && pixel[2] < 70;  // Cairo's words: blue in the lowest byte
}

// The clip made below is blue for its first second and red for its second, so the frame at 0.5 s
// is blue.
TEST_F(ResourceManagerFiles, AClipLargerThanThePreviewGetsACopyThatServesThePreviewAlone) {
  std::filesystem::create_directories(provider->resources() + "/video");
  const std::string clip = provider->resources() + "/video/big.mp4";
  auto made = RunProcess("ffmpeg",
                         {"-v", "error", "-filter_complex",
                          "color=c=blue:s=1280x720:r=10:d=1[a];color=c=red:s=1280x720:r=10:d=1[b];"
                          "[a][b]concat=n=2:v=1:a=0[v]",
                          "-map", "[v]", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-y", clip},
                         {.capture = OutputCapture::Combined, .timeout = std::nullopt});
  ASSERT_TRUE(made) << made.error().Text();
  ASSERT_TRUE(manager->PrepareMedia("video/big.mp4"));
  // The preview copy is written in the background; waiting is needed before checking that it
  // exists.
  manager->WaitForPreparedMedia();
  const std::string copy = folder / "cache/media/big.mp4.preview.nut";
  ASSERT_TRUE(std::filesystem::exists(copy));
  // Made from another clip (red first), the copy tells where a frame comes from.
  const std::string other = folder / "other.mp4";
  ASSERT_TRUE(zelk::testing::MakeClip(other, zelk::testing::ClipKind::Colours));
  // Overwriting the copy at 800×450 from the red-first clip makes any frame taken from the copy
  // show not blue.
  ASSERT_TRUE(infrastructure::media::NewVideoDecoding()->WritePreviewCopy(other, copy, 800, 450));
  struct Case {
    const char* what;
    int width, height;
    bool rendering;
    bool blue;  // read from the clip itself
  };
  // Preview requests up to the copy's size read the copy. One larger than the copy, and any load
  // through rendering decoders, read the clip itself and so see blue.
  const Case cases[] = {
      {"the preview at the copy's size", 800, 450, false, false},
      {"the preview smaller", 320, 180, false, false},
      {"the preview larger than the copy", 1280, 720, false, true},
      {"a rendering", 640, 360, true, true},
  };
  auto rendering = manager->NewClipDecoders(1, 2);
  for (const Case& c : cases) {
    auto frame = manager->LoadClipFrame("video/big.mp4", 0.5, c.width, c.height,
                                        c.rendering ? rendering.get() : nullptr);
    ASSERT_TRUE(frame) << c.what << ": " << frame.error().Text();
    EXPECT_EQ((*frame)->width, c.width) << c.what;
    EXPECT_EQ(BlueInTheMiddle(**frame), c.blue) << c.what;
  }
}

// A 1280×720 H.264 clip of `seconds` in the session's video folder.
void MakeBigClip(const std::string& path, int seconds) {
  // The parent folder is made first so ffmpeg can write there. A failed ASSERT in this helper
  // returns only from the helper, not from the calling test.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  auto made = RunProcess(
      "ffmpeg",
      {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=" + std::to_string(seconds),
       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-y", path},
      {.capture = OutputCapture::Combined, .timeout = std::nullopt});
  ASSERT_TRUE(made) << made.error().Text();
}

// Returns the sorted names of the folder's entries. The error_code overload leaves a missing
// folder as an empty list instead of throwing.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A manager with PreviewCopies::Prepared makes no copy when a frame is shown; one with
// AlsoWhenMissing starts making it in the background. Either way the frame is decoded at once from
// the clip.
TEST_F(ResourceManagerFiles, AMissingPreviewCopyIsMadeInTheBackgroundOnlyByTheOpenProjectsManager) {
  MakeBigClip(provider->resources() + "/video/big.mp4", 1);
  const std::string copy = folder / "cache/media/big.mp4.preview.nut";
  struct Case {
    const char* what;
    render::PreviewCopies copies;
    bool made;
  };
  for (const Case& c :
       {Case{"a manager of one task", render::PreviewCopies::Prepared, false},
        Case{"the open project's manager", render::PreviewCopies::AlsoWhenMissing, true}}) {
    // Both managers share one provider and so one cache, so the copy left by one case must be
    // removed before the next.
    std::filesystem::remove(copy);
    auto shown =
        NewResourceManager(provider, infrastructure::media::NewVideoDecoding(), {}, c.copies);
    // Shown before any copy exists: decoded from the clip itself at once.
    auto frame = shown->LoadClipFrame("video/big.mp4", 0.5, 400, 225);
    ASSERT_TRUE(frame) << c.what << ": " << frame.error().Text();
    EXPECT_EQ((*frame)->width, 400) << c.what;
    shown->WaitForPreparedMedia();
    EXPECT_EQ(std::filesystem::exists(copy), c.made) << c.what;
  }
}

// A 20 s clip makes the copy slow enough for the manager to be destroyed at the end of the block
// while it is still being written. Destruction must stop and join that work so no partly written
// copy is left.
TEST_F(ResourceManagerFiles, AManagerThatGoesWhileACopyIsMadeLeavesNoPartOfIt) {
  MakeBigClip(provider->resources() + "/video/long.mp4", 20);
  {
    auto leaving = NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
    ASSERT_TRUE(leaving->PrepareMedia("video/long.mp4"));
    // The import is done: the index is there, the copy is on its way.
    EXPECT_TRUE(std::filesystem::exists(folder / "cache/media/long.mp4.keyframes.json"));
  }
  // Stopped and joined with the manager: what is left is the index and, if the
  // copy was quicker than the stop, the whole copy; never a part of one.
  const auto left = FilesIn(folder / "cache/media");
  for (const std::string& name : left) {
    EXPECT_TRUE(name == "long.mp4.keyframes.json" || name == "long.mp4.preview.nut") << name;
  }
  if (std::find(left.begin(), left.end(), "long.mp4.preview.nut") != left.end()) {
    auto copied = infrastructure::media::NewVideoDecoding()->Probe(
        folder / "cache/media/long.mp4.preview.nut");
    ASSERT_TRUE(copied) << copied.error().Text();
    // A copy that is found must be whole: its probed length matches the 20 s source within 100 ms.
    EXPECT_NEAR(copied->durationMs, 20000, 100);
  }
}

// The budget is 100 × 100 × 4 × 2 = 80,000 bytes, room for exactly two of these pictures. Loading
// a third drops the oldest, so picture 0 is decoded again. `first` keeps its picture alive, so the
// address comparison cannot be fooled by freed memory being reused.
TEST_F(ResourceManagerFiles, KeepsDecodedPicturesWithinItsMemoryBudget) {
  auto limited =
      NewResourceManager(provider, infrastructure::media::NewVideoDecoding(),
                         {.maxBytes = 100 * 100 * 4 * 2, .maxPictureBytes = size_t{64} << 20});
  for (int i = 0; i < 3; ++i)
    WriteFile(provider->resources() + "/images/" + std::to_string(i) + ".png",
              SolidPng(100, 100, {1, 2, 3}));
  auto first = *limited->LoadResource("images/0.png");
  EXPECT_EQ(first.get(), limited->LoadResource("images/0.png")->get());  // kept
  limited->LoadResource("images/1.png");
  limited->LoadResource("images/2.png");  // the budget holds two: the oldest goes
  EXPECT_NE(first.get(), limited->LoadResource("images/0.png")->get());
}

// Repeated loads return the same decoded object. Rewriting the file, here wider, makes the next
// load decode it again.
TEST_F(ResourceManagerFiles, ReusesADecodedPictureUntilTheFileChanges) {
  const std::string path = provider->resources() + "/images/a.png";
  WriteFile(path, SolidPng(4, 4, {10, 20, 30}));
  auto first = manager->LoadResource("images/a.png");
  auto second = manager->LoadResource("images/a.png");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->get(), second->get());

  WriteFile(path, SolidPng(5, 4, {10, 20, 30}));
  auto changed = manager->LoadResource("images/a.png");
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->get(), first->get());
  EXPECT_EQ((*changed)->width, 5);
}

// A failing provider's message is wrapped with the same prefix by both calls; validation asks for
// the folder even when given no records.
TEST_F(ResourceManagerFiles, ResourcesFolderFailureIsWrapped) {
  provider->failure = Error("no session");
  EXPECT_EQ(manager->LoadResource("images/a.png").error().Text(),
            "failed to get resources directory: no session");
  EXPECT_EQ(manager->ValidateResourcePaths({}).error().Text(),
            "failed to get resources directory: no session");
}

// Each case expects the first failing record's message, or success. A missing file after a valid
// record is reported. A record's kind and its file's kind are not compared, and an animation
// record's ids are not checked for files. An empty path and missing image data give the same
// message. The .gif exists, so it fails on format and not on existence.
TEST_F(ResourceManagerFiles, ValidationReportsTheFirstFailingRecord) {
  const std::string dir = provider->resources();
  WriteFile(dir + "/images/a.png", "x");
  WriteFile(dir + "/audio/b.mp3", "x");
  WriteFile(dir + "/images/c.gif", "x");
  models::Resource unknown = ImageRecord("u", "images/a.png");
  unknown.type = "font";
  models::Resource noData = ImageRecord("n", "");
  noData.image.reset();
  models::Resource video;
  video.id = "v";
  video.type = "video";
  video.video = models::VideoData{"images/c.gif"};
  struct Case {
    std::vector<models::Resource> resources;
    std::string error;  // empty: passes
  };
  const std::vector<Case> cases = {
      {{ImageRecord("a", "images/a.png"), AudioRecord("b", "audio/b.mp3")}, ""},
      {{ImageRecord("a", "audio/b.mp3")}, ""},  // kinds of record and file are not compared
      {{LinearAnimationRecord("anim", {"gone"})}, ""},
      {{ImageRecord("a", "images/a.png"), ImageRecord("m", "images/missing.png")},
       "resource file not found: images/missing.png (full path: " + dir + "/images/missing.png)"},
      {{unknown}, "unsupported resource type: font (ResourceID=u)"},
      {{ImageRecord("e", "")}, "file path is empty for resource: e"},
      {{noData}, "file path is empty for resource: n"},
      {{video},
       "unsupported file format for resource v: .gif (supported: .png, .jpg, .jpeg, .mp3, .wav, "
       ".ogg, .m4a, .aac, .mp4, .mov, .m4v, .webm, .mkv)"},
  };
  for (const Case& c : cases) {
    auto valid = manager->ValidateResourcePaths(c.resources);
    if (c.error.empty()) {
      EXPECT_TRUE(valid) << valid.error().Text();
    } else {
      ASSERT_FALSE(valid) << c.error;
      EXPECT_EQ(valid.error().Text(), c.error);
    }
  }
}

// Four threads each make 50 loads, each starting at a different one of four files, so loads of the
// same and of different files overlap. Failures are counted in an atomic and checked after every
// thread is joined.
TEST_F(ResourceManagerFiles, LoadsFromManyThreadsAtOnce) {
  for (int i = 0; i < 4; ++i) {
    WriteFile(provider->resources() + "/images/p" + std::to_string(i) + ".png",
              SolidPng(16, 16, {1, 2, 3}));
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        if (!manager->LoadResource("images/p" + std::to_string((t + round) % 4) + ".png"))
          ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace zelk::rendering_test
