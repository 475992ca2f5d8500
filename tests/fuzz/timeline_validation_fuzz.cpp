// Validates arbitrary candidates as the model's timeline.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/timeline_schema.h"
#include "backend/domain/services/timeline_validation.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto timeline = zelk::domain::services::validateTimelineJSON(text, zelk::domain::models::TimelineSchema());
  if (!timeline) {
    // The message goes back to the model: it must say something.
    FUZZ_CHECK(!timeline.error().Text().empty());
    return 0;
  }
  FUZZ_CHECK(zelk::domain::models::EncodeJson(*timeline).has_value());
  return 0;
}
