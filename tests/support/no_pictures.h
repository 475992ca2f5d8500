#pragma once

#include <string_view>
#include <vector>

#include "backend/domain/services/rendering/resource_manager.h"

namespace zelk::test_support {

// A resource manager for frames of text only: captions need no pictures, so
// any picture asked for is a mistake.
class NoPictures final : public domain::rendering::IResourceManager {
 public:
  bool IsAudioResource(std::string_view) const override { return false; }
  bool IsImageResource(std::string_view) const override { return true; }
  Result<domain::models::PictureSize> PictureSize(std::string_view) override { return Fail("no pictures here"); }
  Result<domain::models::PicturePtr> LoadResource(std::string_view, int, int) override {
    return Fail("no pictures here");
  }
  Status ValidateResourcePaths(const std::vector<domain::models::Resource>&) override { return Ok(); }
};

}  // namespace zelk::test_support
