/*
 * Builds the follow-up prompt sent after a generated JSON Patch fails to apply. The error text
 * goes into a template held as a string constant in this file, not read from the embedded prompt
 * files.
 */
#include "backend/prompts/prompts.h"
#include "backend/prompts/template.h"

namespace zelk::prompts::ai_timeline_editing_retry {
namespace {
constexpr std::string_view kTemplate = R"(The JSON Patch you generated previously failed to apply. Please fix the error below and try again.

## Error Details

```
{{ .ValidationError }}
```

## Fix and Retry

Based on the error above, please:

- Check that every JSON Pointer path exists in the current timeline structure.
- Remember that array indices are 0-based.
- Use only resourceId values from the available resources.
- Make sure the resulting timeline follows the timeline JSON Schema.

Output the corrected JSON Patch array wrapped in code blocks labelled json-patch (```json-patch ... ```). )";
}  // namespace

// ValidationError is the template's only slot, so the map needs no other entry.
Result<std::string> BuildPrompt(const std::string& validationError) {
  return ExecuteTemplate("retry-prompt", kTemplate, {{"ValidationError", validationError}});
}

}  // namespace zelk::prompts::ai_timeline_editing_retry
