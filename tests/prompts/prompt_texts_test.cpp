#include "backend/prompts/prompt_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/prompts/prompts.h"

namespace zelk::prompts {
namespace {

// The texts compiled in are the files as written, without the line break
// that ends each file: a template's last words (its trailing space, the
// schema's own last line break) are sent exactly.
TEST(PromptTextsTest, EachTextIsItsFileWithoutTheFinalLineBreak) {
  struct Case {
    const char* name;
    std::string first;
    std::string last;
  };
  const Case cases[] = {
      {"ai_timeline_generation.md", "Please create a video timeline JSON",
       "the enum values of the schema. "},
      {"ai_timeline_retry.md", "The JSON you generated previously",
       "labelled json (```json ... ```). "},
      {"ai_timeline_editing.md", "Please edit the existing video timeline JSON",
       "with no explanations or other text. "},
      {"ai_timeline_editing_retry.md", "The JSON Patch you generated previously",
       "labelled json-patch (```json-patch ... ```). "},
      {"timeline_schema.yaml", "type: object\n", "endTime: '00:00:03.000'\n"},
  };
  for (const Case& c : cases) {
    const std::string text(PromptText(c.name));
    EXPECT_TRUE(text.starts_with(c.first)) << c.name;
    EXPECT_TRUE(text.ends_with(c.last)) << c.name << ": " << text.substr(text.size() - 40);
  }
  EXPECT_TRUE(PromptText("no_such_template.md").empty());
}

TEST(PromptTextsTest, ATemplateIsFilledFromItsFile) {
  auto prompt =
      ai_timeline_retry::BuildPrompt("timeline[0].type: must be one of the listed values");
  ASSERT_TRUE(prompt) << prompt.error().Text();
  EXPECT_NE(prompt->find("timeline[0].type: must be one of the listed values"), std::string::npos);
  EXPECT_TRUE(
      prompt->starts_with("The JSON you generated previously does not match the required schema."));
  EXPECT_EQ(prompt->find("{{"), std::string::npos);
}

}  // namespace
}  // namespace zelk::prompts
