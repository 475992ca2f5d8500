#include "backend/base/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

// A root cause with a code and values, as a sentinel: wrapping must keep all three.
const Error& EngineRefused() {
  static const Error refused(codes::SpeechUnreachable, "connection refused",
                             {{"host", "127.0.0.1"}, {"port", int64_t{50021}}});
  return refused;
}

int contextsMade = 0;
std::string Context(const std::string& step) {
  ++contextsMade;
  return "failed to " + step;
}

Result<std::unique_ptr<int>> Give(bool ok) {
  if (!ok) return Fail(EngineRefused());
  return std::make_unique<int>(7);
}
Status Check(bool ok) {
  if (!ok) return Fail(EngineRefused());
  return Ok();
}
Result<int> WrappedValue(bool ok) {
  const std::unique_ptr<int> value = ZELK_TRY_WRAP(Give(ok), Context("give"));
  return *value + 1;
}
Result<int> WrappedStatus(bool ok) {
  ZELK_TRY_WRAP(Check(ok), Context("check"));
  return 0;
}
Result<int> WrappedAndNamed(bool ok) {
  ZELK_TRY_WRAP(Check(ok), codes::SpeechNotSaved, Context("save"));
  return 0;
}

TEST(ErrorTest, TryWrapYieldsTheValueAndMakesNoContextOnSuccess) {
  contextsMade = 0;
  EXPECT_EQ(WrappedValue(true).value_or(-1), 8);
  EXPECT_EQ(WrappedStatus(true).value_or(-1), 0);
  EXPECT_EQ(WrappedAndNamed(true).value_or(-1), 0);
  EXPECT_EQ(contextsMade, 0);
}

TEST(ErrorTest, TryWrapFailsExactlyAsFailWrapDoes) {
  struct Case {
    const char* name;
    Result<int> (*run)(bool);
    const char* context;
  };
  for (const Case& c : {Case{"value", WrappedValue, "failed to give"},
                        Case{"status", WrappedStatus, "failed to check"}}) {
    const auto failed = c.run(false);
    ASSERT_FALSE(failed) << c.name;
    const Error expected = FailWrap(c.context, EngineRefused()).error();
    EXPECT_EQ(failed.error().Text(), expected.Text()) << c.name;
    EXPECT_EQ(failed.error().Text(), std::string(c.context) + ": connection refused") << c.name;
    EXPECT_EQ(failed.error().Code(), "speech.unreachable") << c.name;
    EXPECT_EQ(failed.error().Values(), EngineRefused().Values()) << c.name;
    EXPECT_TRUE(Is(failed.error(), EngineRefused())) << c.name;
    EXPECT_TRUE(failed.error().Cause().SameAs(EngineRefused())) << c.name;
  }
}

TEST(ErrorTest, TryWrapWithACodeNamesTheFaultAsWrapCodedDoes) {
  const auto failed = WrappedAndNamed(false);
  ASSERT_FALSE(failed);
  const Error expected = WrapCoded(codes::SpeechNotSaved, "failed to save", EngineRefused());
  EXPECT_EQ(failed.error().Text(), expected.Text());
  EXPECT_EQ(failed.error().Code(), "speech.not_saved");
  EXPECT_TRUE(Is(failed.error(), EngineRefused()));
}

}  // namespace
}  // namespace zelk
