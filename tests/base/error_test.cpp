#include "backend/base/error.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(ErrorTest, WrappingJoinsTextsFromOutermostToRoot) {
  Error root("no such file");
  Error wrapped = Wrap("failed to load resources", Wrap("failed to read resources file x", root));
  EXPECT_EQ(wrapped.Text(), "failed to load resources: failed to read resources file x: no such file");
  EXPECT_EQ(wrapped.Cause().Text(), "failed to read resources file x: no such file");
}

TEST(ErrorTest, SentinelIsRecognisedByIdentityNotText) {
  const Error sentinel("animation frame not found");
  Error lookalike("animation frame not found");
  EXPECT_TRUE(Is(Wrap("outer", Wrap("inner", sentinel)), sentinel));
  EXPECT_FALSE(Is(lookalike, sentinel));
  Error copy = sentinel;
  EXPECT_TRUE(Is(copy, sentinel));
}

Status FailsWith(const char* text) { return Fail(text); }
Status Propagates() {
  ZELK_TRY(FailsWith("first"));
  return Fail("not reached");
}

TEST(ErrorTest, TryPropagatesTheFailureUnchanged) {
  auto status = Propagates();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "first");
}

}  // namespace
}  // namespace zelk
