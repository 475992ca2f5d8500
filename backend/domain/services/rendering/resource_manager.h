#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/picture.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/services/session_dir_provider.h"

namespace zelk::domain::rendering {

// The rendering side's door to a session's media files: tells pictures and
// sound apart by name, decodes pictures and checks files before rendering.
class IResourceManager {
 public:
  virtual ~IResourceManager() = default;
  // True for ".mp3", ".wav", ".ogg", ".m4a", ".aac" (any letter case); the
  // disk is not touched.
  [[nodiscard]] virtual bool IsAudioResource(std::string_view fileName) const = 0;
  // True for ".png", ".jpg", ".jpeg" (any letter case); the disk is not touched.
  [[nodiscard]] virtual bool IsImageResource(std::string_view fileName) const = 0;
  // Decodes the picture stored at a path relative to the resources folder.
  [[nodiscard]] virtual Result<models::PicturePtr> LoadResource(std::string_view filePath) = 0;
  // Checks that every record's file exists and has a supported kind; reports
  // the first failing record.
  [[nodiscard]] virtual Status ValidateResourcePaths(const std::vector<models::Resource>& resources) = 0;
};

// Keeps a few recently decoded pictures so that previews scrubbing through
// the same pictures do not decode them again. An entry is used only while the
// file's size and modification time are unchanged.
struct PictureCacheLimits {
  size_t maxEntries = 16;
  size_t maxBytes = size_t{256} << 20;
};

class ResourceManager final : public IResourceManager {
 public:
  ResourceManager(std::shared_ptr<services::SessionDirProvider> sessionDirProvider, PictureCacheLimits limits);
  ~ResourceManager() override;

  bool IsAudioResource(std::string_view fileName) const override;
  bool IsImageResource(std::string_view fileName) const override;
  Result<models::PicturePtr> LoadResource(std::string_view filePath) override;
  Status ValidateResourcePaths(const std::vector<models::Resource>& resources) override;

 private:
  [[nodiscard]] Result<std::string> resourcesDir();
  [[nodiscard]] Result<std::string> fullPath(const std::string& resourcesDir, std::string_view stored) const;

  struct Cache;
  std::shared_ptr<services::SessionDirProvider> sessionDirProvider_;
  std::unique_ptr<Cache> cache_;
};

std::shared_ptr<IResourceManager> NewResourceManager(
    std::shared_ptr<services::SessionDirProvider> sessionDirProvider);

}  // namespace zelk::domain::rendering
