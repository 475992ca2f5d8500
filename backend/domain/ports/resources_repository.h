#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/resources_data.h"

namespace zelk::domain::repository {

// The sub-folder of a session's resources folder: "images", "audio" or "video".
using ResourceType = std::string;

struct AddResourceRawFileInput {
  std::string type;    // "path" (copy the file at `path`) or "binary" (write `binary`)
  std::string binary;  // bytes
  std::string path;
};

struct LoadResourceRawFileOutput {
  std::string binary;  // the file's bytes
  std::string path;    // the file's full path
};

// resources.json of one session and the media files of its resources folder.
class ResourcesRepository {
 public:
  virtual ~ResourcesRepository() = default;
  [[nodiscard]] virtual Status DeleteResourceRawFile(const ResourceType& type, const std::string& fileName) = 0;
  [[nodiscard]] virtual Result<std::optional<models::ResourcesData>> Load() = 0;
  [[nodiscard]] virtual Result<std::string> LoadPlain() = 0;
  [[nodiscard]] virtual Result<LoadResourceRawFileOutput> LoadResourceRawFile(const ResourceType& type,
                                                                              const std::string& fileName) = 0;
  // The full path of a stored media file, without reading it. The default
  // goes through LoadResourceRawFile; the file-system repository only checks
  // that the file exists.
  [[nodiscard]] virtual Result<std::string> ResourceRawFilePath(const ResourceType& type, const std::string& fileName) {
    auto loaded = ZELK_TRY(LoadResourceRawFile(type, fileName));
    return loaded.path;
  }
  [[nodiscard]] virtual Status Save(const models::ResourcesData& resources) = 0;
  // Writes resources.json as it stands, byte for byte (how undo restores it).
  [[nodiscard]] virtual Status SavePlain(const std::string& text) = 0;
  // When the stored file last changed, in nanoseconds since the epoch; 0
  // when it does not exist.
  [[nodiscard]] virtual Result<int64_t> ModifiedAt() = 0;
  [[nodiscard]] virtual Status SaveResourceRawFile(const ResourceType& type, const std::string& fileName,
                                                   const AddResourceRawFileInput& input) = 0;
};

}  // namespace zelk::domain::repository
