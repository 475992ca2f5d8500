/*
 * Finds a compiled-in file by exact name with a linear scan over the table that the two extern
 * functions supply.
 */
#include "backend/prompts/prompt_texts.h"

#include "backend/base/embedded_file.h"

const zelk::EmbeddedFile* zelk_prompt_texts_files();
unsigned long zelk_prompt_texts_file_count();

namespace zelk::prompts {

std::string_view PromptText(std::string_view name) {
  const EmbeddedFile* files = zelk_prompt_texts_files();
  for (unsigned long i = 0; i < zelk_prompt_texts_file_count(); ++i) {
    if (name != files[i].name) continue;
    std::string_view text(reinterpret_cast<const char*>(files[i].data), files[i].size);
    // Only one trailing newline is dropped, so "a\n\n" becomes "a\n".
    if (text.ends_with('\n')) text.remove_suffix(1);
    return text;
  }
  return {};
}

}  // namespace zelk::prompts
