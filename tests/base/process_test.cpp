#include "backend/base/process.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(ProcessTest, CapturesStandardOutputOnly) {
  auto result = RunProcess("sh", {"-c", "echo out; echo err >&2"}, {.capture = OutputCapture::StdoutOnly});
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->output, "out\n");
}

TEST(ProcessTest, CapturesBothStreamsTogether) {
  auto result = RunProcess("sh", {"-c", "echo out; echo err >&2"}, {.capture = OutputCapture::Combined});
  ASSERT_TRUE(result);
  EXPECT_NE(result->output.find("out"), std::string::npos);
  EXPECT_NE(result->output.find("err"), std::string::npos);
}

TEST(ProcessTest, ReportsExitStatusAndKeepsOutput) {
  std::string output;
  auto result = RunProcess("sh", {"-c", "echo broken; exit 3"}, {.capture = OutputCapture::Combined}, &output);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), "exit status 3");
  EXPECT_EQ(output, "broken\n");
}

TEST(ProcessTest, MissingProgramIsAStartFailure) {
  auto result = RunProcess("zelk-no-such-program", {}, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), "exec: \"zelk-no-such-program\": executable file not found in $PATH");
  auto absolute = RunProcess("/nonexistent/ffmpeg", {}, {});
  ASSERT_FALSE(absolute);
  EXPECT_NE(absolute.error().Text().find("/nonexistent/ffmpeg"), std::string::npos);
}

TEST(ProcessTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
  auto result = RunProcess("sh", {"-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"},
                           {.capture = OutputCapture::Combined});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->output.size(), 600000u);
}

TEST(ProcessTest, TimeLimitKillsAHangingProgram) {
  auto result = RunProcess("sleep", {"30"}, {.capture = OutputCapture::Combined, .timeout = std::chrono::milliseconds(200)});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().Text().find("timed out"), std::string::npos);
}

TEST(ProcessTest, ArgumentsAreNeverInterpretedByAShell) {
  auto result = RunProcess("echo", {"$(id)", ";", "`ls`"}, {.capture = OutputCapture::StdoutOnly});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->output, "$(id) ; `ls`\n");
}

}  // namespace
}  // namespace zelk
