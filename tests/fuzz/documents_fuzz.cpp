// Reads arbitrary bytes as each stored document. A document that reads must
// write, and what it writes must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "backend/domain/models/app_settings_data.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace zelk::domain::models;

// Text that does not decode is skipped. For text that does, the written form must be a fixed
// point: reading it back and writing again gives the same bytes, though not necessarily the input.
template <class T>
void RoundTrip(std::string_view text) {
  auto document = DecodeJson<T>(text);
  if (!document) return;
  auto written = EncodeJson(*document);
  FUZZ_CHECK(written.has_value());
  auto reread = DecodeJson<T>(*written);
  // Prints what was written before the check aborts, so the crash log shows the unreadable output.
  if (!reread) std::fprintf(stderr, "written:\n%s\nreads as: %s\n", written->c_str(), reread.error().Text().c_str());
  FUZZ_CHECK(reread.has_value());
  auto rewritten = EncodeJson(*reread);
  FUZZ_CHECK(rewritten.has_value() && *rewritten == *written);
}

}  // namespace

// Tries the same bytes as each of the six stored document types.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RoundTrip<SessionData>(text);
  RoundTrip<ProjectData>(text);
  RoundTrip<ProjectSettingData>(text);
  RoundTrip<ResourcesData>(text);
  RoundTrip<AppSettingsData>(text);
  RoundTrip<TimelineData>(text);
  return 0;
}
