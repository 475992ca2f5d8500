#include "backend/base/base64.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk {
namespace {

TEST(Base64Test, RoundTripsWithPadding) {
  for (const std::string& text : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)}) {
    auto decoded = Base64Decode(Base64Encode(text));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, text);
  }
  EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
}

TEST(Base64Test, RefusesMalformedText) {
  for (const char* bad : {"abc", "ab!d", "a=bc", "Zm9v=mFy"}) EXPECT_FALSE(Base64Decode(bad)) << bad;
}

}  // namespace
}  // namespace zelk
