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

Result<int> Number(bool ok) {
  if (!ok) return Fail(codes::ProjectNotFound, "project not found: x", {{"id", "x"}});
  return 7;
}
Result<int> Doubled(bool ok) {
  const int value = ZELK_TRY(Number(ok));
  return value * 2;
}

TEST(ErrorTest, TryYieldsTheValueOrPassesTheErrorOnWithItsCode) {
  EXPECT_EQ(*Doubled(true), 14);
  auto failed = Doubled(false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Code(), "project.not_found");
}

TEST(ErrorTest, TheCodeAndValuesSurviveWrappingAndTheOutermostNameWins) {
  const Error root(codes::SpeechUnreachable, "connection refused", {{"host", "127.0.0.1"}, {"port", int64_t{50021}}});
  const Error wrapped = Wrap("voicing failed", Wrap("request failed", root));
  EXPECT_EQ(wrapped.Code(), "speech.unreachable");
  EXPECT_EQ(wrapped.Values(), (ErrorValues{{"host", "127.0.0.1"}, {"port", int64_t{50021}}}));
  EXPECT_TRUE(Is(wrapped, root));

  const Error plain("exec: \"ffmpeg\": executable file not found in $PATH");
  EXPECT_EQ(plain.Code(), "");
  const Error named = Named(codes::FfmpegMissing, plain);
  EXPECT_EQ(named.Text(), plain.Text());
  EXPECT_EQ(named.Code(), "ffmpeg.missing");
  EXPECT_EQ(WrapCoded(codes::ModelNoJsonBlock, "no answer", root, {{"attempts", int64_t{3}}}).Code(),
            "model.no_json_block");
}

}  // namespace
}  // namespace zelk
