/*
 * Builds the first prompt of a timeline generation by filling the embedded template with the
 * schema, the resources, the video settings, the user's prompt and the voices section. Every slot
 * the template names must have an entry in this map, or ExecuteTemplate fails.
 */
#include "backend/prompts/prompt_texts.h"
#include "backend/prompts/prompts.h"
#include "backend/prompts/template.h"

namespace zelk::prompts::ai_timeline_generation {
namespace {
// The template is the text file ai_timeline_generation.md of the prompts folder.
std::string_view Template() { return PromptText("ai_timeline_generation.md"); }
}  // namespace

Result<std::string> BuildPrompt(const std::string& schema, const std::string& resources,
                                const std::string& videoSettings, const std::string& userPrompt,
                                const std::string& voices) {
  return ExecuteTemplate("prompt", Template(),
                         {{"Schema", schema},
                          {"Resources", resources},
                          {"VideoSettings", videoSettings},
                          {"UserPrompt", userPrompt},
                          {"Voices", VoicesSection(voices)}});
}

}  // namespace zelk::prompts::ai_timeline_generation
