#include "backend/prompts/prompts.h"
#include "backend/prompts/template.h"

namespace zelk::prompts::ai_timeline_editing {
namespace {
constexpr std::string_view kTemplate = R"(Please edit the existing video timeline JSON based on the following information.

## Current Timeline (timeline.json)

```json
{{ .CurrentTimeline }}
```

## Timeline JSON Schema

```json
{{ .Schema }}
```

## JSON Patch Schema

```json
{{ .JSONPatchSchema }}
```

## Available Resources (resources.json)

```json
{{ .Resources }}
```

## Video Settings (video-settings.json)

```json
{{ .VideoSettings }}
```{{ .Voices }}

## Edit Request

{{ .UserRequest }}

## Output Requirements

Output the changes as a JSON Patch (RFC 6902) array in a code block labelled json-patch, for example:

```json-patch
[
  {
    "op": "replace",
    "path": "/timeline/0/image/startTime",
    "value": "00:00:10.000"
  }
]
```

## Important Guidelines

- Use only resourceId values that exist among the available resources.
- Every path must be a valid JSON Pointer into the current timeline.
- Use only the operations add, remove, replace, move, copy and test.
- The timeline that results from applying the patch must strictly follow the timeline JSON Schema.
- Output only the JSON Patch array, with no explanations or other text. )";
}  // namespace

Result<std::string> BuildPrompt(const std::string& schema, const std::string& jsonPatchSchema,
                                const std::string& currentTimeline, const std::string& resources,
                                const std::string& videoSettings, const std::string& userRequest,
                                const std::string& voices) {
  return ExecuteTemplate("prompt", kTemplate,
                         {{"CurrentTimeline", currentTimeline},
                          {"Schema", schema},
                          {"JSONPatchSchema", jsonPatchSchema},
                          {"Resources", resources},
                          {"VideoSettings", videoSettings},
                          {"UserRequest", userRequest},
                          {"Voices", VoicesSection(voices)}});
}

}  // namespace zelk::prompts::ai_timeline_editing
