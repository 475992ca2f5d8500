/*
 * Tests RunProcess and ChildProcess::Start against real programs such as sh, echo, head, seq and
 * sleep. They cover which streams are kept, how a nonzero exit, a missing program or a timeout
 * becomes an error with a set text, and that arguments pass literally. They also cover the cap on
 * kept output with its count of dropped bytes, standard output handed to a callback in chunks, and
 * the modes of what a child creates. Each test sets its own options.
 */
#include "backend/base/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelk {
namespace {

TEST(ProcessTest, CapturesStandardOutputOnly) {
  // The line sent to standard error must not appear, so the whole output is compared exactly.
  auto result = RunProcess("sh", {"-c", "echo out; echo err >&2"}, {.capture = OutputCapture::StdoutOnly});
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->output, "out\n");
}

TEST(ProcessTest, CapturesBothStreamsTogether) {
  auto result = RunProcess("sh", {"-c", "echo out; echo err >&2"}, {.capture = OutputCapture::Combined});
  ASSERT_TRUE(result);
  // Only that both lines are present is checked, not their order.
  EXPECT_NE(result->output.find("out"), std::string::npos);
  EXPECT_NE(result->output.find("err"), std::string::npos);
}

TEST(ProcessTest, ReportsExitStatusAndKeepsOutput) {
  std::string output;
  // The fourth argument still receives the output when the result is an error, whose text holds
  // only the exit status.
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
  // Each stream's 300000 bytes exceed a typical 64 KiB pipe buffer, so reading one pipe to its end
  // before the other would block; a total of 600000 shows both were drained.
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

TEST(ProcessTest, AProgramThatPrintsWithoutEndFillsOnlyAMebibyte) {
  // 300 MB for a "-version": read to its end, kept only in part.
  auto printed = RunProcess("head", {"-c", "300000000", "/dev/zero"}, {.capture = OutputCapture::StdoutOnly});
  ASSERT_TRUE(printed) << printed.error().Text();
  // Everything is read, but only kMaxCapturedOutput bytes are kept and the rest are counted as
  // dropped.
  EXPECT_EQ(printed->output.size(), ProcessOptions::kMaxCapturedOutput);
  EXPECT_EQ(printed->dropped, 300000000u - ProcessOptions::kMaxCapturedOutput);

  std::string kept;
  auto failed = RunProcess("sh", {"-c", "head -c 3000000 /dev/zero; exit 2"}, {.capture = OutputCapture::Combined},
                           &kept);
  ASSERT_FALSE(failed);
  // 3000000 bytes less the 1048576 kept gives the 1951424 dropped that the error text reports.
  EXPECT_EQ(failed.error().Text(), "exit status 2 (output beyond 1048576 bytes dropped: 1951424 bytes)");
  EXPECT_EQ(kept.size(), ProcessOptions::kMaxCapturedOutput);
}

// A stream far larger than what is kept reaches the caller whole and in
// order, while standard error stays the kept output.
TEST(ProcessTest, StandardOutputIsHandedOverAsItArrivesAndErrorIsKept) {
  std::string received;
  size_t chunks = 0;
  // Standard output goes only to the callback, while keepOutput bounds what Output() returns, here
  // the standard error line.
  auto child = ChildProcess::Start("sh", {"-c", "seq 1 400000; echo trouble >&2"},
                                   {.keepOutput = 1024, .onStandardOutput = [&](std::string_view chunk) {
                                      received.append(chunk);
                                      ++chunks;
                                    }});
  ASSERT_TRUE(child) << child.error().Text();
  ASSERT_TRUE((*child)->Wait());
  // 1 << 23 (8 MiB) lifts the default cap so the reference copy, over 1 MiB, is kept whole.
  auto expected = RunProcess("seq", {"1", "400000"}, {.capture = OutputCapture::StdoutOnly, .maxOutput = 1u << 23});
  ASSERT_TRUE(expected) << expected.error().Text();
  EXPECT_GT(expected->output.size(), 1024u * 1024u);
  EXPECT_TRUE(received == expected->output) << received.size() << " bytes received";
  EXPECT_GT(chunks, 1u);
  EXPECT_EQ((*child)->Output(), "trouble\n");
}

TEST(ProcessTest, WhatAProgramCreatesIsPrivateWhateverTheUmask) {
  const std::string folder = ::testing::TempDir() + "zelk-process-modes";
  RunProcess("rm", {"-rf", folder}, {}).value();
  const mode_t previous = ::umask(022);
  // sh binds the argument after the script to $0, so the folder path reaches mkdir and touch
  // without being parsed.
  auto made = RunProcess("sh", {"-c", "mkdir \"$0\" && touch \"$0/file\"", folder}, {});
  ::umask(previous);
  // The umask is restored before this assert, because a failing ASSERT returns from the test at
  // once.
  ASSERT_TRUE(made) << made.error().Text();
  struct stat folderInfo {}, fileInfo {};
  ASSERT_EQ(::stat(folder.c_str(), &folderInfo), 0);
  ASSERT_EQ(::stat((folder + "/file").c_str(), &fileInfo), 0);
  // Under umask 022 these would normally be 0755 and 0644, so 0700 and 0600 show that the child
  // runs under a stricter mask.
  EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);
  EXPECT_EQ(fileInfo.st_mode & 0777, 0600u);
  RunProcess("rm", {"-rf", folder}, {}).value();
}

}  // namespace
}  // namespace zelk
