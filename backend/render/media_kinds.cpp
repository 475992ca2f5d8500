/*
 * Tells a file's kind from its name alone: its extension is lowered and compared, one by one, with
 * the lists of image, sound and video endings.
 */
#include "backend/render/media_kinds.h"

#include <string>

#include "backend/base/paths.h"

namespace zelk::render {
namespace {

template <size_t N>
bool HasExtension(std::string_view name, const std::array<std::string_view, N>& extensions) {
  // Lowered so that "Photo.JPG" matches ".jpg", since the lists hold lower case only.
  const std::string extension = ToLower(FileExtension(name));
  for (std::string_view candidate : extensions) {
    if (extension == candidate) return true;
  }
  return false;
}

}  // namespace

bool IsImageFile(std::string_view name) { return HasExtension(name, kImageExtensions); }
bool IsAudioFile(std::string_view name) { return HasExtension(name, kAudioExtensions); }
bool IsVideoFile(std::string_view name) { return HasExtension(name, kVideoExtensions); }

}  // namespace zelk::render
