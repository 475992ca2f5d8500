/*
 * Checks how a dropped file URI becomes a path for the page. Percent escapes are decoded as UTF-8,
 * bytes that are not valid UTF-8 become U+FFFD with the readable flag cleared, and a URI that is
 * not a file URI gives no path.
 */
#include "shell/dropped_path.h"

#include <gtest/gtest.h>

namespace zelk::shell {
namespace {

TEST(DroppedPathTest, NamesReachThePageAsValidTextWhateverTheirEncoding) {
  struct Case {
    std::string uri;
    std::optional<std::string> path;
    bool readable;
  };
  const Case cases[] = {
      {"file:///home/user/photo.png", "/home/user/photo.png", true},
      {"file:///home/user/%E5%86%99%E7%9C%9F.jpg", "/home/user/写真.jpg", true},
      {"file:///home/user/my%20clip.wav", "/home/user/my clip.wav", true},
      // "café.png" written in Latin-1: the byte E9 is no UTF-8 on its own.
      {"file:///home/user/caf%E9.png", "/home/user/caf\uFFFD.png", false},
      {"http://example.com/photo.png", std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Starting at true means a false value can only come from the call; the flag is checked only
    // when a path comes back.
    bool readable = true;
    EXPECT_EQ(DroppedPathForPage(c.uri, &readable), c.path) << c.uri;
    if (c.path) EXPECT_EQ(readable, c.readable) << c.uri;
  }
}

}  // namespace
}  // namespace zelk::shell
