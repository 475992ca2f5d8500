#include "backend/base/paths.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(PathsTest, ExtensionIsTakenFromTheLastDotOfTheName) {
  struct Case {
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      {"photo.JPG", ".JPG"},        {"a.png.mp3", ".mp3"},  {"old.sounds/picture", ""},
      {"old.sounds\\picture", ""},  {"noext", ""},          {"dir/x.", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExtension(c.name), c.extension) << c.name;
}

TEST(PathsTest, CleanAndJoinNormalise) {
  EXPECT_EQ(CleanPath("/a//b/./c/"), "/a/b/c");
  EXPECT_EQ(CleanPath("/a/b/../c"), "/a/c");
  EXPECT_EQ(JoinPath("/data/sessions/abc/", "resources"), "/data/sessions/abc/resources");
  EXPECT_EQ(BaseName("images\\abc.png"), "abc.png");
  EXPECT_EQ(BaseName("images/abc.png"), "abc.png");
}

TEST(PathsTest, StoredPathsResolveOnlyInsideTheirFolder) {
  auto windows = ResolveInside("/s/resources", "images\\abc.png");
  ASSERT_TRUE(windows);
  EXPECT_EQ(*windows, "/s/resources/images/abc.png");
  auto unix_style = ResolveInside("/s/resources", "audio/x.wav");
  ASSERT_TRUE(unix_style);
  EXPECT_EQ(*unix_style, "/s/resources/audio/x.wav");
  for (const char* refused : {"../x", "/etc/passwd", "images/../../x", "..\\x", "C:\\x", "", "\\\\server\\x"}) {
    auto result = ResolveInside("/s/resources", refused);
    ASSERT_FALSE(result) << refused;
    EXPECT_NE(result.error().Text().find(refused), std::string::npos) << result.error().Text();
  }
}

}  // namespace
}  // namespace zelk
