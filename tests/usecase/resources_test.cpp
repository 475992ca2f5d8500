/*
 * Tests for importing, deleting and animating session resources through the use cases built by
 * ResourcesTest. Each helper builds a fresh use case, but all of them share the SessionFixture's
 * repository, lock, emitter, clock and folders, so one test's calls see each other's saves. A test
 * writes source files under the fixture root and calls AddResources, RemoveResource or
 * CreateImageAnimationResource. It then checks the returned document, the stored document read by
 * Stored, the files copied under the session folder, the printed summary and the emitted event
 * names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "backend/base/process.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/usecase/resource_addition.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/session_fixture.h"

namespace zelk::usecase {
namespace {

using namespace domain::models;
using zelk::testing::JpegHeader;
using zelk::testing::PngHeader;
using zelk::testing::WriteFile;

class ResourcesTest : public ::testing::Test {
 protected:
  // Builds a resource manager over libav decoding, then thumbnails whose frame calculator and
  // frame maker share that manager, so imports can measure clips and draw their cached thumbnails.
  ResourceAddition Addition() {
    auto media = render::NewResourceManager(f_.provider, infrastructure::media::NewVideoDecoding());
    auto thumbnails =
        NewThumbnails(render::NewFrameCalculator(media), media, render::NewFrameMaker(media),
                      f_.resources, f_.timeline, f_.projectSettings, f_.provider);
    return ResourceAddition(f_.session, f_.provider, f_.uuid, f_.timer, f_.emitter, f_.resources,
                            f_.lock, media, thumbnails);
  }
  ResourceDeletion Deletion() {
    return ResourceDeletion(f_.session, f_.provider, f_.emitter, f_.resources, f_.lock);
  }
  ImageAnimationCreation Animation() {
    return ImageAnimationCreation(f_.session, f_.uuid, f_.emitter, f_.resources, f_.lock);
  }
  // Writes the bytes under root/sources and returns the full path, which the import use cases take
  // as input.
  std::string Source(const std::string& name, const std::string& bytes) {
    std::string path = f_.root / ("sources/" + name);
    WriteFile(path, bytes);
    return path;
  }
  // Dereferences the Load result twice, so it assumes the repository loads successfully.
  ResourcesData Stored() { return **f_.resources->Load(); }

  zelk::testing::SessionFixture f_;
};

// A missing file and an unsupported extension are skipped with a printed line rather than failing
// the batch. Of the three inputs, one is processed and two are skipped, and the record count goes
// from 0 to 1.
TEST_F(ResourcesTest, ImportSkipsMissingAndUnsupportedFiles) {
  ::testing::internal::CaptureStdout();
  auto result = Addition().AddResources({f_.root / "missing.png", Source("notes.txt", "text"),
                                         Source("Photo.PNG", PngHeader(640, 480))});
  std::string output = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_NE(output.find("[SKIP] File not found: " + (f_.root / "missing.png")), std::string::npos);
  EXPECT_NE(output.find("[SKIP] Unsupported file type: "), std::string::npos);
  EXPECT_NE(output.find("Resource processing summary: 0 initial, 1 processed, 2 skipped, 1 final"),
            std::string::npos);
  ASSERT_EQ(result->resources.size(), 1u);
  const Resource& image = result->resources[0];
  // The record name drops the extension, but the copied file keeps it with its original case,
  // ".PNG".
  EXPECT_EQ(image.name, "Photo");
  EXPECT_EQ(image.type, "image");
  EXPECT_EQ(image.image->filePath, "images/" + image.id + ".PNG");
  EXPECT_EQ(image.image->meta.width, 640);
  EXPECT_TRUE(std::filesystem::exists(f_.folder + "/resources/images/" + image.id + ".PNG"));
  EXPECT_EQ(Stored(), *result);
  // A successful import emits exactly one state update.
  EXPECT_EQ(f_.emitter->Names(), std::vector<std::string>{"updateStateResources"});
}

// A ".jpg" holding PNG bytes is measured as 300 wide, so size is read from the content and not the
// extension. "My.Photo" loses only its last extension, and importing the same path twice yields
// two records with distinct ids.
TEST_F(ResourcesTest, SizesAreReadByContentAndTheSameFileTwiceMakesTwoRecords) {
  std::string disguised = Source("shot.jpg", PngHeader(300, 200));
  std::string jpeg = Source("My.Photo.JPG", JpegHeader(1920, 1080));
  auto result = Addition().AddResources({disguised, jpeg, jpeg});
  ASSERT_TRUE(result) << result.error().Text();
  ASSERT_EQ(result->resources.size(), 3u);
  EXPECT_EQ(result->resources[0].image->meta.width, 300);
  EXPECT_EQ(result->resources[1].name, "My.Photo");
  EXPECT_EQ(result->resources[1].image->meta.height, 1080);
  EXPECT_NE(result->resources[1].id, result->resources[2].id);
}

TEST_F(ResourcesTest, AudioIsMeasuredByFfprobeAndFailsWithoutIt) {
  std::string mp3 = f_.root / "tone.mp3";
  // Makes a 1.5 s tone with ffmpeg's lavfi source. Its duration is checked in milliseconds, 1500 ±
  // 60.
  auto made = RunProcess(
      "ffmpeg", {"-v", "quiet", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-y", mp3},
      {.capture = OutputCapture::Combined});
  ASSERT_TRUE(made) << made.error().Text();
  auto added = Addition().AddResources({mp3});
  ASSERT_TRUE(added) << added.error().Text();
  EXPECT_NEAR(added->resources[0].audio->meta.duration, 1500, 60);

  std::string saved_path = getenv("PATH");
  // Pointing PATH at an empty folder makes ffprobe unfindable. The audio import then fails, while
  // an image import still succeeds without it.
  setenv("PATH", (f_.root / "empty-bin").c_str(), 1);
  auto failed = Addition().AddResources({mp3});
  std::string image = Source("a.png", PngHeader(1, 1));
  auto images_only = Addition().AddResources({image});
  // PATH is restored before any ASSERT, so an assertion that returns early cannot leave later
  // tests without ffmpeg.
  setenv("PATH", saved_path.c_str(), 1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(
      failed.error().Text().rfind("failed to add resource " + mp3 +
                                      ": failed to get audio metadata: failed to execute ffprobe: ",
                                  0),
      0u)
      << failed.error().Text();
  ASSERT_TRUE(images_only) << images_only.error().Text();
  // Two records: the first mp3 and the image. The import that failed stored nothing.
  EXPECT_EQ(Stored().resources.size(), 2u);
}

TEST_F(ResourcesTest, VideoClipsAreRecognisedByContentMeasuredAndRefusedFileByFile) {
  using zelk::testing::ClipKind;
  struct Case {
    const char* name;
    ClipKind kind;
    int64_t width, height;
    bool hasAudio;
  };
  // The expected sizes are the displayed ones. The last case's Matroska content behind an ".mp4"
  // name is still read as video.
  const Case cases[] = {
      {"colours.mp4", ClipKind::Colours, 64, 48, true},
      // Shown upright: its stored 48 × 64 turned by a quarter.
      {"turned.MOV", ClipKind::Rotated, 64, 48, true},
      {"varying.m4v", ClipKind::Variable, 64, 48, true},
      {"silent.webm", ClipKind::Silent, 64, 48, false},
      {"matroska named.mp4", ClipKind::Matroska, 64, 48, true},
  };
  std::vector<std::string> sources;
  for (const Case& c : cases) {
    sources.push_back(f_.root / ("sources/" + std::string(c.name)));
    // Creating an existing directory again is harmless, so calling this inside the loop is fine.
    std::filesystem::create_directories(f_.root / "sources");
    ASSERT_TRUE(zelk::testing::MakeClip(sources.back(), c.kind));
  }
  auto added = Addition().AddResources(sources);
  ASSERT_TRUE(added) << added.error().Text();
  ASSERT_EQ(added->resources.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Resource& clip = added->resources[i];
    EXPECT_EQ(clip.type, "video") << c.name;
    ASSERT_TRUE(clip.video && clip.video->meta) << c.name;
    const std::string extension = std::filesystem::path(c.name).extension().string();
    // The stored path is "video/<id>" plus the source's extension as written, for example ".MOV"
    // for the turned clip.
    EXPECT_EQ(clip.video->filePath, "video/" + clip.id + extension) << c.name;
    EXPECT_TRUE(std::filesystem::exists(f_.folder + "/resources/" + clip.video->filePath))
        << c.name;
    EXPECT_EQ(clip.video->meta->width, c.width) << c.name;
    EXPECT_EQ(clip.video->meta->height, c.height) << c.name;
    // Every generated clip lasts 3000 ms, allowing 100 ms either way.
    EXPECT_NEAR(clip.video->meta->duration, 3000, 100) << c.name;
    EXPECT_EQ(clip.video->meta->hasAudio, c.hasAudio) << c.name;
  }
  // Each clip has its thumbnail in the session's cache from the import on.
  for (const Resource& clip : added->resources) {
    EXPECT_TRUE(std::filesystem::exists(f_.folder + "/cache/thumbnails/" + clip.id + ".png"))
        << clip.name;
  }

  // Refused, each with its reason, and nothing of it kept.
  const std::string sound = f_.root / "sources/sound.mp4";
  ASSERT_TRUE(zelk::testing::MakeClip(sound, ClipKind::SoundOnly));
  const std::string text = Source("notes.mp4", "just some text, renamed");
  struct Refusal {
    std::string path;
    std::string_view code;
    std::string text;
  };
  // Both refusals share the same message prefix but differ in code. A sound-only clip lacks a
  // video stream, while text renamed ".mp4" is unsupported.
  const Refusal refusals[] = {
      {sound, codes::ClipNoVideoStream.name,
       "failed to add resource " + sound + ": failed to get video metadata: "},
      {text, codes::ResourceUnsupported.name,
       "failed to add resource " + text + ": failed to get video metadata: "},
  };
  for (const Refusal& r : refusals) {
    auto refused = Addition().AddResources({r.path});
    ASSERT_FALSE(refused) << r.path;
    EXPECT_EQ(refused.error().Code(), r.code) << refused.error().Text();
    EXPECT_EQ(refused.error().Text().rfind(r.text, 0), 0u) << refused.error().Text();
    // The error's first value carries the refused path under the key "path".
    EXPECT_EQ(refused.error().Values().front(), (ErrorValue{"path", r.path}));
  }
  // Refusals add no record and leave no copy, so both the records and the files in resources/video
  // still number five.
  EXPECT_EQ(Stored().resources.size(), std::size(cases));
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(f_.folder + "/resources/video"))
    ++files;
  EXPECT_EQ(files, std::size(cases));
}

// Imports are all or nothing: the good PNG comes first, yet once the fake fails, no record, no
// copied image and no event remain.
TEST_F(ResourcesTest, AFailedImportLeavesNoCopyBehind) {
  std::string good = Source("good.png", PngHeader(8, 8));
  std::string fake = Source("notes.png", "just some text, renamed");
  auto failed = Addition().AddResources({good, fake});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text().rfind(
                "failed to add resource " + fake + ": failed to get image metadata: ", 0),
            0u)
      << failed.error().Text();
  EXPECT_TRUE(Stored().resources.empty());
  EXPECT_TRUE(std::filesystem::is_empty(f_.folder + "/resources/images"));
  EXPECT_TRUE(f_.emitter->Names().empty());
}

// An empty list is not an error. It still saves, emits one update and prints an all-zero summary.
TEST_F(ResourcesTest, AnEmptyListSavesEmitsAndSummarises) {
  ::testing::internal::CaptureStdout();
  auto result = Addition().AddResources({});
  std::string output = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result);
  EXPECT_NE(output.find("0 initial, 0 processed, 0 skipped, 0 final"), std::string::npos);
  EXPECT_EQ(f_.emitter->Names(), std::vector<std::string>{"updateStateResources"});
}

TEST_F(ResourcesTest, RemovalCases) {
  auto added = Addition().AddResources(
      {Source("a.png", PngHeader(10, 10)), Source("b.png", PngHeader(10, 10))});
  ASSERT_TRUE(added);
  ResourcesData document = *added;
  const std::string a = document.resources[0].id;
  const std::string b = document.resources[1].id;
  // The animation is appended after the images a and b, so once both are removed it becomes the
  // first stored record.
  ASSERT_TRUE(Animation().CreateImageAnimationResource(
      "flip", {.type = "linear", .linear = LinearAnimationData{{a, b}}}));
  document = Stored();
  // These hand-made records exercise edge cases: an audio record with no audio data, and two
  // records sharing the id "twin".
  document.resources.push_back(Resource{.id = "silent", .name = "x", .type = "audio"});
  document.resources.push_back(Resource{.id = "twin", .name = "first", .type = "imageAnimation"});
  document.resources.push_back(Resource{.id = "twin", .name = "second", .type = "imageAnimation"});
  ASSERT_TRUE(f_.resources->Save(document));

  // An image: its file goes, then its record.
  std::filesystem::remove(f_.folder + "/resources/images/" + b + ".png");  // already deleted file
  // Removal succeeds even though the image file is already gone.
  auto removed = Deletion().RemoveResource(b);
  ASSERT_TRUE(removed) << removed.error().Text();
  auto removedA = Deletion().RemoveResource(a);
  ASSERT_TRUE(removedA);
  EXPECT_FALSE(std::filesystem::exists(f_.folder + "/resources/images/" + a + ".png"));

  // An animation: only its record.
  std::string animation = Stored().resources[0].id;
  ASSERT_TRUE(Deletion().RemoveResource(animation));

  // With no audio data there is no file name, so removal fails. The record stays, which is why
  // "silent" is still listed at the end.
  auto silent = Deletion().RemoveResource("silent");
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().Text(),
            "failed to delete resource file: file name not found for resource silent");

  auto unknown = Deletion().RemoveResource("nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "resource with ID nope not found");

  // Only the first record with a matching id is removed, leaving "second" behind.
  ASSERT_TRUE(Deletion().RemoveResource("twin"));
  auto rest = Stored().resources;
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].id, "silent");
  EXPECT_EQ(rest[1].name, "second");
}

TEST_F(ResourcesTest, AnimationChecks) {
  auto added = Addition().AddResources({Source("a.png", PngHeader(640, 480)),
                                        Source("b.png", PngHeader(640, 480)),
                                        Source("c.png", PngHeader(800, 600))});
  ASSERT_TRUE(added);
  const auto& r = added->resources;
  ResourcesData with_audio = *added;
  with_audio.resources.push_back(
      Resource{.id = "sound", .name = "s", .type = "audio", .audio = AudioData{}});
  ASSERT_TRUE(f_.resources->Save(with_audio));

  struct Case {
    ImageAnimationData data;
    std::string error;
  };
  // The sizes are compared with the first image's 640x480. A non-image, an empty id list, an
  // unknown type and an unknown id are each rejected with their own message.
  const Case cases[] = {
      {{.type = "linear", .linear = LinearAnimationData{{r[0].id, r[1].id, r[2].id}}},
       "image size validation failed: image size mismatch: resource " + r[2].id +
           " has size 800x600, but expected 640x480"},
      {{.type = "linear", .linear = LinearAnimationData{{"sound"}}},
       "image size validation failed: resource sound is not an image (type: audio)"},
      {{.type = "linear", .linear = LinearAnimationData{List<std::string>::Empty()}},
       "image size validation failed: at least one resource ID must be specified"},
      {{.type = "spiral", .linear = LinearAnimationData{{r[0].id}}},
       "unsupported animation type: spiral"},
      {{.type = "linear", .linear = LinearAnimationData{{"ghost"}}},
       "image size validation failed: resource not found: ghost"},
  };
  for (const auto& c : cases) {
    auto created = Animation().CreateImageAnimationResource("anim", c.data);
    ASSERT_FALSE(created) << c.error;
    EXPECT_EQ(created.error().Text(), c.error);
  }
  // Three images plus the hand-added audio: none of the failed creations was stored.
  EXPECT_EQ(Stored().resources.size(), 4u);
  // An empty name and a repeated id are accepted. The new record is typed imageAnimation and
  // carries no image data.
  ASSERT_TRUE(Animation().CreateImageAnimationResource(
      "", {.type = "linear", .linear = LinearAnimationData{{r[0].id, r[0].id, r[0].id}}}));
  auto stored = Stored();
  ASSERT_EQ(stored.resources.size(), 5u);
  EXPECT_EQ(stored.resources[4].type, "imageAnimation");
  EXPECT_FALSE(stored.resources[4].image.has_value());
}

TEST_F(ResourcesTest, ConcurrentImportsAndRemovalsLoseNoRecord) {
  std::vector<std::string> sources;
  // Twenty-four sources, split so that thread t imports indices t*4 to t*4+3, which covers each
  // index exactly once.
  for (int i = 0; i < 24; ++i)
    sources.push_back(Source("p" + std::to_string(i) + ".png", PngHeader(8, 8)));
  // A record that is removed while the imports run.
  auto seed = Addition().AddResources({Source("seed.png", PngHeader(8, 8))});
  ASSERT_TRUE(seed);
  std::string seed_id = seed->resources[0].id;

  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(Addition().AddResources({sources[t * 4 + i]}));
    });
  }
  // The seed removal runs alongside the imports. Exactly 24 records without the seed show that no
  // concurrent load-modify-save overwrote another.
  threads.emplace_back([&] { EXPECT_TRUE(Deletion().RemoveResource(seed_id)); });
  for (auto& thread : threads) thread.join();
  auto stored = Stored();
  EXPECT_EQ(stored.resources.size(), 24u);
  for (const auto& resource : stored.resources) EXPECT_NE(resource.id, seed_id);
}

}  // namespace
}  // namespace zelk::usecase
