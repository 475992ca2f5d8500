/*
 * Builds the first prompt of a timeline edit by filling the embedded template with the schema, the
 * patch schema, the current timeline, the resources, the video settings, the user request and the
 * voices section. ExecuteTemplate fails when the template names a slot that has no entry in this
 * map, so a slot added to the file needs its value added here.
 */
#include "backend/prompts/prompt_texts.h"
#include "backend/prompts/prompts.h"
#include "backend/prompts/template.h"

namespace zelk::prompts::ai_timeline_editing {
namespace {
// The template is the text file ai_timeline_editing.md of the prompts folder.
std::string_view Template() { return PromptText("ai_timeline_editing.md"); }
}  // namespace

Result<std::string> BuildPrompt(const std::string& schema, const std::string& jsonPatchSchema,
                                const std::string& currentTimeline, const std::string& resources,
                                const std::string& videoSettings, const std::string& userRequest,
                                const std::string& voices) {
  return ExecuteTemplate("prompt", Template(),
                         {{"CurrentTimeline", currentTimeline},
                          {"Schema", schema},
                          {"JSONPatchSchema", jsonPatchSchema},
                          {"Resources", resources},
                          {"VideoSettings", videoSettings},
                          {"UserRequest", userRequest},
                          {"Voices", VoicesSection(voices)}});
}

}  // namespace zelk::prompts::ai_timeline_editing
