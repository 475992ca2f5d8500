// Decodes arbitrary call bodies for methods of every argument shape, then
// reads each argument the way the bound methods do.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "backend/domain/models/app_settings_data.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "shell/call_arguments.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace zelk::domain::models;
using zelk::shell::ArgKind;
using zelk::shell::BoundMethod;

void ReadObject(const std::string& text, uint8_t selector) {
  switch (selector % 6) {
    case 0: (void)DecodeJson<TimelineData>(text); break;
    case 1: (void)DecodeJson<AppSettingsData>(text); break;
    case 2: (void)DecodeJson<ResourcesData>(text); break;
    case 3: (void)DecodeJson<ProjectSettingData>(text); break;
    case 4: (void)DecodeJson<ImageAnimationData>(text); break;
    default: (void)DecodeJson<Event>(text); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::vector<std::vector<ArgKind>> shapes = {
      {}, {ArgKind::String}, {ArgKind::Object}, {ArgKind::StringList}, {ArgKind::String, ArgKind::Object}};
  uint8_t selector = data[0];
  BoundMethod method{shapes[selector % shapes.size()], nullptr};
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  auto arguments = zelk::shell::DecodeCallArguments("Method", method, body);
  if (!arguments) {
    FUZZ_CHECK(!arguments.error().Text().empty());
    return 0;
  }
  FUZZ_CHECK(arguments->size() == method.arguments.size());
  for (size_t i = 0; i < arguments->size(); ++i) {
    const std::string& text = (*arguments)[i];
    auto value = nlohmann::json::parse(text, nullptr, false);
    FUZZ_CHECK(!value.is_discarded());
    switch (method.arguments[i]) {
      case ArgKind::String: FUZZ_CHECK(value.is_string()); break;
      case ArgKind::StringList: FUZZ_CHECK(value.is_array()); break;
      case ArgKind::Object:
        FUZZ_CHECK(value.is_object());
        ReadObject(text, selector / 8);
        break;
      case ArgKind::Any: break;
    }
  }
  return 0;
}
