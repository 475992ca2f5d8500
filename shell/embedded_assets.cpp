#include "shell/embedded_assets.h"

#include <cstring>

const zelk::EmbeddedFile* zelk_ui_files();
unsigned long zelk_ui_file_count();

namespace zelk::shell {

const EmbeddedFile* FindEmbeddedUiFile(const std::string& name) {
  const EmbeddedFile* files = zelk_ui_files();
  for (unsigned long i = 0; i < zelk_ui_file_count(); ++i) {
    if (name == files[i].name) return &files[i];
  }
  return nullptr;
}

}  // namespace zelk::shell
