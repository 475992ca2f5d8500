#include "backend/prompts/prompts.h"
#include "backend/prompts/template.h"

namespace zelk::prompts::ai_timeline_retry {
namespace {
constexpr std::string_view kTemplate = R"(The JSON you generated previously does not match the required schema. Please fix the errors below and generate a corrected timeline JSON.

## Validation Error Details

```
{{ .ValidationError }}
```

## Correction Requirements

Generate a corrected JSON that strictly follows the schema, paying special attention to the following points:

- resourceId values must exactly match the IDs of the available resources.
- All required fields must be present.
- Numbers must stay within their allowed ranges.
- Enum fields must use only the defined values.
- The JSON structure must be valid.

Output only the corrected JSON, wrapped in a code block labelled json (```json ... ```). )";
}  // namespace

Result<std::string> BuildPrompt(const std::string& validationError) {
  return ExecuteTemplate("retry", kTemplate, {{"ValidationError", validationError}});
}

}  // namespace zelk::prompts::ai_timeline_retry
