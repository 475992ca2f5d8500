#include <glib.h>

#include "shell/dropped_path.h"

namespace zelk::shell {

std::optional<std::string> DroppedPathForPage(const std::string& uri, bool* readable) {
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (!path) return std::nullopt;
  std::string result;
  const bool valid = g_utf8_validate(path, -1, nullptr);
  if (valid) {
    result = path;
  } else {
    gchar* shown = g_filename_display_name(path);
    result = shown;
    g_free(shown);
  }
  g_free(path);
  if (readable) *readable = valid;
  return result;
}

}  // namespace zelk::shell
