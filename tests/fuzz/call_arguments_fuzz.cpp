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

// Decodes one object argument as one of six model types chosen by `selector` % 6. The result is
// dropped; the fuzzer only checks that decoding any object runs through.
void ReadObject(const nlohmann::json& value, uint8_t selector) {
  switch (selector % 6) {
    case 0: (void)DecodeJsonValue<TimelineData>(value); break;
    case 1: (void)DecodeJsonValue<AppSettingsData>(value); break;
    case 2: (void)DecodeJsonValue<ResourcesData>(value); break;
    case 3: (void)DecodeJsonValue<ProjectSettingData>(value); break;
    case 4: (void)DecodeJsonValue<ImageAnimationData>(value); break;
    default: (void)DecodeJsonValue<Event>(value); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no selector byte.
  if (size == 0) return 0;
  using zelk::shell::Parameter;
  const Parameter text{ArgKind::String, "string", ""};
  const Parameter object{ArgKind::Object, "object", ""};
  const Parameter list{ArgKind::StringList, "string[]", ""};
  // Five shapes: no arguments, a string, an object, a string list, and a string followed by an
  // object.
  const std::vector<std::vector<Parameter>> shapes = {{}, {text}, {object}, {list}, {text, object}};
  uint8_t selector = data[0];
  // The handler is null; only the parameter list is used, since the method is never called.
  BoundMethod method{shapes[selector % shapes.size()], nullptr};
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  auto arguments = zelk::shell::DecodeCallArguments("Method", method, body);
  if (!arguments) {
    // A refused body must still explain itself with some text.
    FUZZ_CHECK(!arguments.error().Text().empty());
    return 0;
  }
  FUZZ_CHECK(arguments->is_array());
  // A decoded call has exactly one value per parameter, each of the declared kind.
  FUZZ_CHECK(arguments->size() == method.parameters.size());
  for (size_t i = 0; i < arguments->size(); ++i) {
    const nlohmann::json& value = (*arguments)[i];
    switch (method.parameters[i].kind) {
      case ArgKind::String: FUZZ_CHECK(value.is_string()); break;
      case ArgKind::StringList:
        FUZZ_CHECK(value.is_array());
        for (const auto& item : value) FUZZ_CHECK(item.is_string());
        break;
      case ArgKind::Object:
        FUZZ_CHECK(value.is_object());
        // `selector` / 8 picks the model apart from the shape: selector 4 gives shape {text,
        // object} (4 % 5) and TimelineData (0 % 6).
        ReadObject(value, selector / 8);
        break;
    }
  }
  return 0;
}
