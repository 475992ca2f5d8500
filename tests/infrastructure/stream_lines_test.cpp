/*
 * StreamLines collects bytes fed in pieces and hands each complete line, with its line feed, to a
 * callback. A line that is not yet finished is held back until its end arrives. A line longer than
 * kMaxLine fails the feed with the ModelInvalidAnswer code, and the object stays failed after
 * that.
 */
#include "backend/infrastructure/external/stream_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::infrastructure::external {
namespace {

// Feeds `stream` in pieces of `piece` bytes and collects the lines handed on.
std::vector<std::string> LinesOf(const std::string& stream, size_t piece) {
  StreamLines lines;
  std::vector<std::string> seen;
  // The last slice may be shorter than `piece`.
  for (size_t at = 0; at < stream.size(); at += piece) {
    auto fed = lines.Feed(std::string_view(stream).substr(at, piece), [&](std::string_view line) {
      seen.emplace_back(line);
      return Ok();
    });
    EXPECT_TRUE(fed) << fed.error().Text();
  }
  return seen;
}

TEST(StreamLinesTest, LinesSplitAcrossReadsOfAnySizeAreJoinedAndAnUnfinishedLastLineIsKept) {
  const std::string stream = "event: a\ndata: {\"x\":1}\n\nlast without end";
  // "last without end" never appears, because no line feed finishes it.
  const std::vector<std::string> expected{"event: a\n", "data: {\"x\":1}\n", "\n"};
  // A slice size of 1 byte splits every line at every byte; 64 bytes takes the whole stream at
  // once.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{5}, size_t{64}}) {
    EXPECT_EQ(LinesOf(stream, piece), expected) << "pieces of " << piece;
  }
}

TEST(StreamLinesTest, ALineLongerThanTheLimitFailsTheStreamWithItsCodeAndItStaysFailed) {
  StreamLines lines;
  const auto none = [](std::string_view) { return Ok(); };
  const std::string chunk(64 * 1024, 'a');
  Status fed = Ok();
  size_t sent = 0;
  // 64 KiB chunks with no line feed are fed until a feed fails or more than kMaxLine bytes have
  // gone in.
  while (fed && sent <= StreamLines::kMaxLine) {
    fed = lines.Feed(chunk, none);
    sent += chunk.size();
  }
  ASSERT_FALSE(fed);
  EXPECT_EQ(fed.error().Code(), codes::ModelInvalidAnswer.name);
  EXPECT_GT(sent, StreamLines::kMaxLine);
  // A line end arriving later does not revive it.
  EXPECT_FALSE(lines.Feed("\n", none));
}

}  // namespace
}  // namespace zelk::infrastructure::external
