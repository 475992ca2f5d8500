/*
 * Checks the resource manager built by NewResourceManager. It tells image and audio files apart by
 * name and loads pictures from the resources folder of a session-directory provider. It decodes
 * JPEG and PNG into 32-bit premultiplied pixels and reuses a decoded picture until its file is
 * rewritten. Load and validation failures come back as errors with fixed message text.
 */
#include "backend/domain/services/rendering/resource_manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/rendering/image_fixtures.h"
#include "tests/rendering/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

using domain::rendering::NewResourceManager;

struct NameCase {
  std::string name;
  bool image;
  bool audio;
};

// Name checks need no folder, so no provider is given. Case is ignored, only the last extension
// counts ("a.png.mp3" is audio), and a dot in a folder name is not an extension with either
// separator.
TEST(ResourceManagerTest, TellsKindsApartByTheLastExtensionOnly) {
  auto manager = NewResourceManager(nullptr);
  const NameCase cases[] = {
      {"photo.JPG", true, false},        {"photo.jpeg", true, false},    {"logo.png", true, false},
      {"clip.M4A", false, true},         {"voice.wav", false, true},     {"a.png.mp3", false, true},
      {"song.ogg", false, true},         {"x.aac", false, true},         {"old.sounds/picture", false, false},
      {"old.sounds\\picture", false, false}, {"movie.mp4", false, false}, {"", false, false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(manager->IsImageResource(c.name), c.image) << c.name;
    EXPECT_EQ(manager->IsAudioResource(c.name), c.audio) << c.name;
  }
}

class ResourceManagerFiles : public ::testing::Test {
 protected:
  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider = std::make_shared<FakeSessionDirProvider>(folder.path());
  std::shared_ptr<domain::rendering::IResourceManager> manager = NewResourceManager(provider);
};

TEST_F(ResourceManagerFiles, DecodesJpegAsOpaquePixelsInCanvasLayout) {
  WriteFile(provider->resources() + "/images/photo.JPG", SolidJpeg(8, 4, {200, 40, 10}));
  auto picture = manager->LoadResource("images/photo.JPG");
  ASSERT_TRUE(picture) << picture.error().Text();
  EXPECT_EQ((*picture)->width, 8);
  EXPECT_EQ((*picture)->height, 4);
  EXPECT_FALSE((*picture)->hasAlpha);
  // Each pixel is one word: alpha in the top byte, then red, green and blue. JPEG is lossy, so the
  // colours are checked within 3.
  const uint32_t word = reinterpret_cast<const uint32_t*>((*picture)->pixels.data())[9];
  EXPECT_EQ(word >> 24, 255u);
  EXPECT_NEAR(static_cast<int>((word >> 16) & 0xFF), 200, 3);
  EXPECT_NEAR(static_cast<int>((word >> 8) & 0xFF), 40, 3);
  EXPECT_NEAR(static_cast<int>(word & 0xFF), 10, 3);
}

TEST_F(ResourceManagerFiles, KeepsPngTransparencyPremultiplied) {
  WriteFile(provider->resources() + "/images/logo.png", SolidPng(3, 2, {200, 100, 0, 128}));
  auto picture = manager->LoadResource("images/logo.png");
  ASSERT_TRUE(picture) << picture.error().Text();
  EXPECT_TRUE((*picture)->hasAlpha);
  const uint32_t word = reinterpret_cast<const uint32_t*>((*picture)->pixels.data())[0];
  EXPECT_EQ(word >> 24, 128u);
  // Green is 100 × 128 / 255 ≈ 50 and blue stays 0.
  EXPECT_EQ((word >> 16) & 0xFF, 100u);  // 200 × 128 / 255
  EXPECT_EQ((word >> 8) & 0xFF, 50u);
}

TEST_F(ResourceManagerFiles, AcceptsBackslashSeparatedStoredPaths) {
  WriteFile(provider->resources() + "/images/a.png", SolidPng(2, 2, {1, 2, 3}));
  auto picture = manager->LoadResource("images\\a.png");
  ASSERT_TRUE(picture) << picture.error().Text();
  EXPECT_EQ((*picture)->width, 2);
}

TEST_F(ResourceManagerFiles, ReportsLoadFailuresWithTheirMessages) {
  const std::string dir = provider->resources();
  // The decoder follows the extension, not the content, so a PNG named .jpg fails as JPEG.
  WriteFile(dir + "/images/fake.jpg", SolidPng(2, 2, {1, 2, 3}));  // a PNG named .jpg
  WriteFile(dir + "/images/broken.png", "not a png");
  WriteFile(dir + "/old.sounds/picture", "x");
  struct Case {
    std::string stored;
    std::string prefix;
  };
  // Paths climbing out with ".." or starting at the root are refused before any file is opened.
  const Case cases[] = {
      {"images/fake.jpg", "failed to decode JPEG file " + dir + "/images/fake.jpg: "},
      {"images/broken.png", "failed to decode PNG file " + dir + "/images/broken.png: "},
      {"images/missing.png", "failed to open resource file " + dir + "/images/missing.png: "},
      {"old.sounds/picture", "unsupported image format: "},
      {"../outside.png", "unsafe resource path ../outside.png"},
      {"/etc/passwd.png", "unsafe resource path /etc/passwd.png"},
  };
  for (const Case& c : cases) {
    auto picture = manager->LoadResource(c.stored);
    ASSERT_FALSE(picture) << c.stored;
    EXPECT_EQ(picture.error().Text().substr(0, c.prefix.size()), c.prefix) << picture.error().Text();
  }
  // "picture" has no extension, so nothing follows the colon.
  EXPECT_EQ(manager->LoadResource("old.sounds/picture").error().Text(), "unsupported image format: ");
}

TEST_F(ResourceManagerFiles, ReusesADecodedPictureUntilTheFileChanges) {
  const std::string path = provider->resources() + "/images/a.png";
  WriteFile(path, SolidPng(4, 4, {10, 20, 30}));
  auto first = manager->LoadResource("images/a.png");
  auto second = manager->LoadResource("images/a.png");
  ASSERT_TRUE(first && second);
  // The second load returns the same picture object as the first.
  EXPECT_EQ(first->get(), second->get());

  WriteFile(path, SolidPng(5, 4, {10, 20, 30}));
  auto changed = manager->LoadResource("images/a.png");
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->get(), first->get());
  // After the file is rewritten with a wider picture, a new object is decoded.
  EXPECT_EQ((*changed)->width, 5);
}

TEST_F(ResourceManagerFiles, ResourcesFolderFailureIsWrapped) {
  provider->failure = Error("no session");
  EXPECT_EQ(manager->LoadResource("images/a.png").error().Text(), "failed to get resources directory: no session");
  // Even an empty list fails, so the folder is looked up before any record is checked.
  EXPECT_EQ(manager->ValidateResourcePaths({}).error().Text(), "failed to get resources directory: no session");
}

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
  // Records are checked in order and the first failure is reported. Record and file kinds are not
  // compared, and an animation record naming a missing picture passes. An empty path and missing
  // image data give the same message.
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
       "unsupported file format for resource v: .gif (supported: .png, .jpg, .jpeg, .mp3, .wav, .ogg, .m4a, .aac)"},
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

TEST_F(ResourceManagerFiles, LoadsFromManyThreadsAtOnce) {
  for (int i = 0; i < 4; ++i) {
    WriteFile(provider->resources() + "/images/p" + std::to_string(i) + ".png", SolidPng(16, 16, {1, 2, 3}));
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // Four threads each make 50 loads, cycling through four files, so threads hit the same cached
  // pictures at once. Failures are counted atomically.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        if (!manager->LoadResource("images/p" + std::to_string((t + round) % 4) + ".png")) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace zelk::rendering_test
