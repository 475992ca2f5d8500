#include "backend/prompts/prompt_texts.h"
#include "backend/prompts/prompts.h"
#include "backend/prompts/template.h"

namespace zelk::prompts::ai_timeline_retry {
namespace {
// The template is the text file ai_timeline_retry.md of the prompts folder.
std::string_view Template() { return PromptText("ai_timeline_retry.md"); }
}  // namespace

Result<std::string> BuildPrompt(const std::string& validationError) {
  return ExecuteTemplate("retry", Template(), {{"ValidationError", validationError}});
}

}  // namespace zelk::prompts::ai_timeline_retry
