// Parses arbitrary text as a timeline time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/domain/models/time_format.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using zelk::domain::TimeFormat;
  // A stored time may run past the range; whatever it holds, what is written
  // from its value reads again.
  if (auto stored = TimeFormat::NewStoredTimeFormat(text)) {
    FUZZ_CHECK(stored->String() == text);
    FUZZ_CHECK(stored->ToMilliseconds() >= 0);
    FUZZ_CHECK(
        TimeFormat::NewTimeFormat(TimeFormat::FromMilliseconds(stored->ToMilliseconds()).String())
            .has_value());
  }
  auto time = zelk::domain::TimeFormat::NewTimeFormat(text);
  if (!time) {
    FUZZ_CHECK(!time.error().Text().empty());
    return 0;
  }
  FUZZ_CHECK(time->String() == text);
  double seconds = time->ToSeconds();
  FUZZ_CHECK(std::isfinite(seconds));
  FUZZ_CHECK(seconds >= 0 && seconds < 100 * 3600);
  // The text written back reads as the same time.
  auto again = zelk::domain::TimeFormat::NewTimeFormat(time->String());
  FUZZ_CHECK(again && again->ToSeconds() == seconds);
  return 0;
}
