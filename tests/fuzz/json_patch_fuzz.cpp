// Decodes arbitrary bytes as a JSON Patch and applies it to a small timeline.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "backend/domain/services/json_patch.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr std::string_view kTimeline = R"({"timeline":[
{"type":"image","image":{"startTime":"00:00:00.0","endTime":"00:00:05.500","zIndex":0,
 "position":{"anchor":{"frame":"top-left","object":"center"},"values":[{"x":0.5,"y":0.5}]},
 "size":{"type":"keepAspectByFrameWidth","keepAspectByFrameWidth":{"values":[{"width":0.8}]}},
 "resources":[{"type":"image","startTime":"00:00:00.0","resourceId":"r1","image":{}}]}},
{"type":"text","text":{"startTime":"00:00:01.0","endTime":"00:00:03.0","text":"a/b~c","zIndex":1}},
{"type":"audio","audio":{"startTime":"00:00:00.0","endTime":"00:00:02.0","resourceId":"r2","volume":1}}
]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The editing flow checks the patch against its schema first.
  (void)zelk::domain::services::validateJSONPatch(text);
  auto patch = zelk::domain::services::JSONPatch::Decode(text);
  if (!patch) return 0;
  auto patched = (*patch)->Apply(kTimeline);
  if (!patched) {
    FUZZ_CHECK(!patched.error().Text().empty());
    return 0;
  }
  // The result is a JSON document, and applying is deterministic.
  FUZZ_CHECK(nlohmann::json::accept(*patched));
  auto again = (*patch)->Apply(kTimeline);
  FUZZ_CHECK(again && *again == *patched);
  return 0;
}
