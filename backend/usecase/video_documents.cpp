/*
 * Loads a session's three documents and derives a cache key from them. The key hashes, in a fixed
 * order with KeyHash, the format name, each document's stored text, and the size and modification
 * time of every stored media file.
 */
#include "backend/usecase/video_documents.h"

#include <sys/stat.h>

#include <cstdio>

#include "backend/base/paths.h"

namespace zelk::usecase {
namespace {

// A 64-bit FNV-1a hash: a cache key, not a secret.
class KeyHash {
 public:
  void Add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      // Each byte is XORed in before the multiply; swapping these two steps would give a different
      // hash.
      value_ ^= c;
      value_ *= 1099511628211ull;
    }
    // A separator, so that ("ab", "c") and ("a", "bc") differ.
    value_ ^= 0xFF;
    value_ *= 1099511628211ull;
  }
  [[nodiscard]] std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
    return text;
  }

 private:
  uint64_t value_ = 14695981039346656037ull;
};

}  // namespace

// Loads resources, then timeline, then settings. The first failure returns at once, and a document
// that is missing gives an empty optional rather than a failure.
Result<VideoDocuments> LoadVideoDocuments(domain::repository::ResourcesRepository& resources,
                                          domain::repository::TimelineRepository& timeline,
                                          domain::repository::ProjectSettingsRepository& settings) {
  VideoDocuments documents;
  documents.resources = ZELK_TRY_WRAP(resources.Load(), "failed to load resources data");
  documents.timeline = ZELK_TRY_WRAP(timeline.Load(), "failed to load timeline data");
  documents.settings = ZELK_TRY_WRAP(settings.Load(), "failed to load project settings data");
  return documents;
}

Result<std::string> VideoContentKey(
    const domain::repository::SessionDocumentsRepositories& documents, std::string_view format) {
  auto session =
      ZELK_TRY_WRAP(documents.folder->GetSessionFolderPath(), "failed to get session directory");
  KeyHash key;
  key.Add(format);
  // The stored texts are hashed as they are, so a change of formatting alone changes the key. A
  // failed read fails the whole key.
  key.Add(ZELK_TRY(documents.timeline->LoadPlain()));
  key.Add(ZELK_TRY(documents.resources->LoadPlain()));
  key.Add(ZELK_TRY(documents.settings->LoadPlain()));
  // A resources load that fails or finds no document is no error here; the key then covers only
  // the texts hashed above.
  auto resources = documents.resources->Load();
  if (resources && *resources) {
    for (const auto& resource : (**resources).resources) {
      const std::string* stored = domain::models::StoredFileOf(resource);
      if (stored == nullptr) continue;
      struct stat info {};
      const std::string path = JoinPath(JoinPath(session, "resources"), *stored);
      // A stored file that cannot be stat'ed is left out of the key instead of failing it.
      if (::stat(path.c_str(), &info) != 0) continue;
      // The entry is name, size, then seconds and nanoseconds, with the nanoseconds unpadded: for
      // example clip.mp4:2048:100.5 for 100 s and 5 ns.
      key.Add(*stored + ":" + std::to_string(info.st_size) + ":" +
              std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec));
    }
  }
  return key.Hex();
}

}  // namespace zelk::usecase
