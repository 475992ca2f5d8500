/*
 * Serves pictures from memory to code that asks an IResourceManager. Add stores a picture under a
 * generated path, and LoadResource and PictureSize look it up there and log each request. Every
 * path counts as an image, nothing counts as audio or video, and the clip calls fail.
 */
#pragma once

// A stand-in picture source for drawing tests and benchmarks: pictures held in
// memory under the paths elements name, handed out at their full size.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/render/resource_manager.h"

namespace zelk::test_support {

class FixedPictures final : public render::IResourceManager {
 public:
  // Registers a picture and returns the path that names it.
  std::string Add(domain::models::PicturePtr picture) {
    // Paths come from the count so far, fixed/0.png and then fixed/1.png, and pictures are never
    // removed, so each path is new.
    std::string path = "fixed/" + std::to_string(pictures_.size()) + ".png";
    pictures_.emplace(path, std::move(picture));
    return path;
  }
  bool IsAudioResource(std::string_view) const override { return false; }
  bool IsImageResource(std::string_view) const override { return true; }
  // Goes through LoadResource, so asking for a size is also logged in requests.
  Result<domain::models::PictureSize> PictureSize(std::string_view filePath) override {
    auto picture = LoadResource(filePath);
    if (!picture) return std::unexpected(picture.error());
    return domain::models::PictureSize{(*picture)->width, (*picture)->height};
  }
  Result<domain::models::PicturePtr> LoadResource(std::string_view filePath, int minWidth = 0,
                                                  int minHeight = 0) override {
    // Logged before the lookup, so misses appear too; the minimum size is recorded, but the stored
    // picture is returned at its full size.
    requests.push_back({std::string(filePath), minWidth, minHeight});
    auto it = pictures_.find(std::string(filePath));
    if (it == pictures_.end()) return Fail("no picture " + std::string(filePath));
    return it->second;
  }
  Status ValidateResourcePaths(const std::vector<domain::models::Resource>&) override {
    return Ok();
  }
  // It holds no video clips.
  bool IsVideoResource(std::string_view) const override { return false; }
  Result<domain::media::VideoClipInfo> ClipInfo(std::string_view filePath) override {
    return Fail("no clip " + std::string(filePath));
  }
  Result<domain::models::PicturePtr> LoadClipFrame(std::string_view filePath, double, int, int,
                                                   render::ClipDecoders*) override {
    return Fail("no clip " + std::string(filePath));
  }
  std::unique_ptr<render::ClipDecoders> NewClipDecoders(size_t, size_t) override { return nullptr; }
  Status PrepareMedia(std::string_view) override { return Ok(); }

  struct Request {
    std::string path;
    int minWidth = 0;
    int minHeight = 0;
  };
  // Every LoadResource call in order, so tests can check which paths and sizes were asked for.
  std::vector<Request> requests;

 private:
  std::map<std::string, domain::models::PicturePtr> pictures_;
};

}  // namespace zelk::test_support
