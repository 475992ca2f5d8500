// Feeds arbitrary bytes to the Messages stream parser. The first byte picks
// where the stream is cut into reads; the answer must not depend on the cuts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/infrastructure/external/claude_stream.h"
#include "tests/fuzz/fuzz_check.h"

using zelk::infrastructure::external::ClaudeStreamParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t step = data[0] % 17 + 1;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  ClaudeStreamParser whole;
  (void)whole.Feed(stream);
  auto wholeResult = whole.Finish();

  ClaudeStreamParser pieces;
  for (size_t at = 0; at < stream.size(); at += step) (void)pieces.Feed(stream.substr(at, step));
  auto piecesResult = pieces.Finish();

  FUZZ_CHECK(wholeResult.has_value() == piecesResult.has_value());
  if (wholeResult) {
    FUZZ_CHECK(wholeResult->content == piecesResult->content);
    FUZZ_CHECK(wholeResult->terminationReason == piecesResult->terminationReason);
  } else {
    FUZZ_CHECK(wholeResult.error().Text() == piecesResult.error().Text());
  }
  return 0;
}
