#include "backend/prompts/prompts.h"
#include "backend/prompts/template.h"

namespace zelk::prompts::ai_timeline_generation {
namespace {
constexpr std::string_view kTemplate = R"(Please create a video timeline JSON based on the following information.

## JSON Schema

```json
{{ .Schema }}
```

## Available Resources (resources.json)

```json
{{ .Resources }}
```

## Video Settings (video-settings.json)

```json
{{ .VideoSettings }}
```{{ .Voices }}

## Timeline Description

{{ .UserPrompt }}

## Output Requirements

- Output only valid JSON, with no explanations or other text.
- Wrap the output in a code block labelled json (```json ... ```).
- Follow the JSON Schema above strictly.
- Use only resourceId values that exist among the available resources.
- Include every required field.
- Respect the numeric ranges and the enum values of the schema. )";
}  // namespace

Result<std::string> BuildPrompt(const std::string& schema, const std::string& resources,
                                const std::string& videoSettings, const std::string& userPrompt,
                                const std::string& voices) {
  return ExecuteTemplate("prompt", kTemplate,
                         {{"Schema", schema}, {"Resources", resources}, {"VideoSettings", videoSettings},
                          {"UserPrompt", userPrompt}, {"Voices", VoicesSection(voices)}});
}

}  // namespace zelk::prompts::ai_timeline_generation
