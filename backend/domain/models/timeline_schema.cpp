#include "backend/domain/models/timeline_schema.h"

#include "backend/prompts/prompt_texts.h"

namespace zelk::domain::models {

// The text is kept as backend/prompts/timeline_schema.yaml. Every time value
// except image.endTime carries the time pattern; image.endTime is checked when
// the document is decoded.
std::string_view TimelineSchema() { return prompts::PromptText("timeline_schema.yaml"); }

}  // namespace zelk::domain::models
