// Findings of the fuzzers, kept as tests of the behaviour that mends them.
#include <gtest/gtest.h>

#include <string>

#include "backend/base/json_depth.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/domain/services/json_patch.h"
#include "shell/call_arguments.h"

namespace zelk {
namespace {

std::string Nested(int depth, const std::string& inner = "") {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

TEST(FuzzRegressionTest, APatchNestedDeeperThanTheLimitIsRefusedBeforeItsValuesAreCopied) {
  // Copying the value of an operation used to recurse once per level and
  // overflow the stack for a patch nested 100,000 levels deep.
  const std::string deep = R"([{"op":"add","path":"/x","value":)" + Nested(100000) + "}]";
  auto patch = domain::services::JSONPatch::Decode(deep);
  ASSERT_FALSE(patch);
  EXPECT_EQ(patch.error().Text(), "a JSON Patch may not nest deeper than 256 levels");

  // Values as deep as the limit allows still apply.
  const std::string allowed = R"([{"op":"add","path":"/x","value":)" + Nested(kMaxJsonNesting - 2) + "}]";
  auto accepted = domain::services::JSONPatch::Decode(allowed);
  ASSERT_TRUE(accepted) << accepted.error().Text();
  auto applied = (*accepted)->Apply(R"({"timeline":[]})");
  ASSERT_TRUE(applied) << applied.error().Text();
  EXPECT_EQ(JsonNestingDepth(*applied), kMaxJsonNesting - 1);
}

TEST(FuzzRegressionTest, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    std::string text;
    int depth;
  };
  const Case cases[] = {
      {"", 0}, {"1", 0}, {"[]", 1}, {R"({"a":[{}]})", 3}, {R"(["[[[", "\"[["])", 1}, {"]]]][", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonNestingDepth(c.text), c.depth) << c.text;
}

TEST(FuzzRegressionTest, AMissingTimeReadsAsTheEmptyTimeAndReadsBackAfterWriting) {
  // Found by the documents fuzzer: a missing time is written as "", which once
  // made the saved document unloadable. It now reads back as the empty time.
  auto timeline = domain::models::DecodeJson<domain::models::TimelineData>(
      R"({"timeline":[{"type":"text","text":{"endTime":"00:00:01.0"}}]})");
  ASSERT_TRUE(timeline) << timeline.error().Text();
  auto written = domain::models::EncodeJson(*timeline, JsonLayout::Compact);
  ASSERT_TRUE(written);
  EXPECT_NE(written->find(R"("startTime":"")"), std::string::npos) << *written;
  auto reread = domain::models::DecodeJson<domain::models::TimelineData>(*written);
  ASSERT_TRUE(reread) << reread.error().Text();
  EXPECT_EQ(reread->timeline[0].text->startTime.ToSeconds(), 0.0);
  EXPECT_EQ(*domain::models::EncodeJson(*reread, JsonLayout::Compact), *written);
}

}  // namespace
}  // namespace zelk
