#pragma once

#include <string>

#include "backend/base/error.h"

// The texts sent to the language model. Each template is filled by its
// BuildPrompt; the other texts are fixed.
namespace zelk::prompts {

namespace ai_timeline_generation {
// The first request of a generation.
[[nodiscard]] Result<std::string> BuildPrompt(const std::string& schema, const std::string& resources,
                                              const std::string& videoSettings, const std::string& userPrompt,
                                              const std::string& voices = "");
}  // namespace ai_timeline_generation

namespace ai_timeline_retry {
// The follow-up after a generated timeline failed validation.
[[nodiscard]] Result<std::string> BuildPrompt(const std::string& validationError);
}  // namespace ai_timeline_retry

namespace ai_timeline_editing {
// The first request of an edit.
[[nodiscard]] Result<std::string> BuildPrompt(const std::string& schema, const std::string& jsonPatchSchema,
                                              const std::string& currentTimeline, const std::string& resources,
                                              const std::string& videoSettings, const std::string& userRequest,
                                              const std::string& voices = "");
}  // namespace ai_timeline_editing

namespace ai_timeline_editing_retry {
// The follow-up after a patch failed.
[[nodiscard]] Result<std::string> BuildPrompt(const std::string& validationError);
}  // namespace ai_timeline_editing_retry

// The section of a prompt that names the voices of the speaker labels
// (`voices`: one "- label: voice" line each), placed after the video
// settings; nothing when no label has a voice yet.
std::string VoicesSection(const std::string& voices);

extern const char* const kGenerationSystemPrompt;
extern const char* const kEditingSystemPrompt;
// The edit request that re-times a timeline after its speech was synthesised.
extern const char* const kTimingAdjustmentInstruction;

}  // namespace zelk::prompts
