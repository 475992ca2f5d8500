/*
 * Draws and caches small PNG pictures of a session and answers them in base64. A project picture
 * is drawn from the stored timeline, resources and settings through the frame calculator and the
 * frame maker; a resource picture is loaded through the resource manager, from a video clip's
 * frame or an image's file. Both follow one cache rule: a file under the session's cache folder is
 * reused while it is no older than each of its sources, and a freshly drawn picture is written
 * back without ever failing the answer. The session folder is asked for on each call.
 */
#include "backend/usecase/thumbnails.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "backend/base/base64.h"
#include "backend/base/file.h"
#include "backend/base/file_times.h"
#include "backend/base/folders.h"
#include "backend/base/paths.h"
#include "backend/render/png_writer.h"
#include "backend/render/thumbnail.h"
#include "backend/usecase/project_library.h"
#include "backend/usecase/video_documents.h"

namespace zelk::usecase {

using domain::models::Resource;

namespace {

// The cached picture when it is at least as new as everything it shows (the
// modification times of its sources; one that could not be told forbids it).
std::optional<std::string> Cached(const std::string& cache,
                                  std::initializer_list<Result<int64_t>> sources) {
  // Without a readable cache time there is nothing to compare, so the picture is drawn again.
  const auto cached = FileModifiedAt(cache);
  if (!cached) return std::nullopt;
  for (const auto& source : sources) {
    // A source newer than the cache, or one whose time could not be read, forces a redraw; equal
    // times keep the cache.
    if (!source || *source > *cached) return std::nullopt;
  }
  // A cache file that exists but cannot be read counts as absent.
  auto bytes = ReadWholeFile(cache);
  if (!bytes) return std::nullopt;
  return *bytes;
}

// Keeps a drawn picture; a cache that cannot be written only costs a redraw.
void Keep(const std::string& cache, const std::string& png) {
  // The folder is the path up to its last slash, e.g. s/cache/thumbnails for
  // s/cache/thumbnails/a.png; the file is written with mode 0600 and the write's result is
  // dropped.
  if (!MakeFolders(cache.substr(0, cache.find_last_of('/')))) return;
  (void)WriteFileAtomically(cache, png, 0600);
}

// The stored path of the picture an image resource shows.
std::optional<std::string> PicturePath(const Resource& resource, const std::vector<Resource>& all) {
  // An image names its own file.
  if (resource.type == "image" && resource.image) return resource.image->filePath;
  // An animation shows the picture of the first id in its linear list, and only when that id names
  // an image resource; every other case has no picture.
  if (resource.type == "imageAnimation" && resource.imageAnimation &&
      resource.imageAnimation->linear && !resource.imageAnimation->linear->resourceIds.empty()) {
    const std::string& first = resource.imageAnimation->linear->resourceIds.front();
    auto found = std::find_if(all.begin(), all.end(),
                              [&](const Resource& item) { return item.id == first; });
    if (found != all.end() && found->type == "image" && found->image) return found->image->filePath;
  }
  return std::nullopt;
}

// A clip's frame a tenth of the way in, decoded at twice the thumbnail's
// size (its shape kept) so that the reduction stays smooth.
Result<domain::models::PicturePtr> ClipThumbnailFrame(render::IResourceManager& media,
                                                      const std::string& stored) {
  // A clip whose information cannot be read fails the thumbnail.
  auto clip = ZELK_TRY(media.ClipInfo(stored));
  // The scale is at most 1, so small clips are never enlarged: a 1920x1080 clip gives 192 / 1920 =
  // 0.1 and a 192x108 frame, while a 160x90 clip stays 160x90.
  const double scale =
      std::min(1.0, 2.0 * Thumbnails::kResourceSide / std::max(clip.width, clip.height));
  // durationMs / 10000 is a tenth of the duration in seconds, e.g. a 20000 ms clip is sampled at
  // 2.0 s; each side is rounded up and kept at least 1.
  return media.LoadClipFrame(stored, static_cast<double>(clip.durationMs) / 10000.0,
                             std::max(1, static_cast<int>(std::ceil(clip.width * scale))),
                             std::max(1, static_cast<int>(std::ceil(clip.height * scale))));
}

}  // namespace

Result<std::string> Thumbnails::sessionFolder() {
  // The provider's error is wrapped; the path is cleaned before cache names are joined to it.
  auto folder = ZELK_TRY_WRAP(sessionDirProvider_->GetSessionFolderPath(),
                              "failed to get session folder path");
  return CleanPath(folder);
}

Result<std::string> Thumbnails::ProjectThumbnail() {
  auto folder = ZELK_TRY(sessionFolder());
  const std::string cache = JoinPath(folder, "cache/thumbnail.png");
  // The cache follows the three documents the frame is drawn from: a change to any of them, or an
  // unreadable time, redraws it.
  if (auto cached =
          Cached(cache, {timelineRepository_->ModifiedAt(), resourcesRepository_->ModifiedAt(),
                         projectSettingsRepository_->ModifiedAt()})) {
    return Base64Encode(*cached);
  }
  auto documents = ZELK_TRY(
      LoadVideoDocuments(*resourcesRepository_, *timelineRepository_, *projectSettingsRepository_));
  const auto& [resources, timeline, settings] = documents;
  // A missing document or a timeline without events answers an empty text rather than an error,
  // and nothing is cached.
  if (!resources || !timeline || !settings || timeline->timeline.empty()) return std::string();
  const auto& video = settings->video;
  // Non-positive sizes also give an empty text; the width is divided by when the height is derived
  // below.
  if (video.width <= 0 || video.height <= 0) return std::string();

  const int64_t end = render::FrameCalculator::VideoEndMilliseconds(*timeline);
  // end / 3000 turns milliseconds into seconds at a third of the video: a 9000 ms video is drawn
  // at 3.0 s.
  auto frame = ZELK_TRY_WRAP(frameCalculator_->CalculateFrameAtTime(
                                 static_cast<double>(end) / 3000.0, *resources, *timeline, video),
                             "failed to calculate frame");
  // The width is at most 320 and the height keeps the video's shape, at least 1: 1920x1080 gives
  // 320x180, and a 200x100 video stays 200x100.
  const int64_t width = std::min<int64_t>(kProjectWidth, video.width);
  const int64_t height = std::max<int64_t>(1, video.height * width / video.width);
  // The frame is laid out at the video's full size and drawn into the smaller canvas.
  auto canvas =
      ZELK_TRY_WRAP(frameMaker_->DrawFrame(frame, video.width, video.height, width, height),
                    "failed to draw the thumbnail");
  auto png = ZELK_TRY_WRAP(
      render::EncodePng(canvas.data(), canvas.width(), canvas.height(), canvas.stride(),
                        /*opaque=*/true),
      "failed to encode the thumbnail");
  // The same bytes are cached and answered.
  Keep(cache, png);
  return Base64Encode(png);
}

Result<std::string> Thumbnails::ResourceThumbnail(const std::string& resourceId) {
  auto resources = ZELK_TRY_WRAP(resourcesRepository_->Load(), "failed to load resources data");
  // Without a resources document no id can be found, so this fails like an unknown id.
  if (!resources) return Fail("resource with ID " + resourceId + " not found");
  const auto& all = resources->resources;
  auto found = std::find_if(all.begin(), all.end(),
                            [&](const Resource& item) { return item.id == resourceId; });
  if (found == all.end()) return Fail("resource with ID " + resourceId + " not found");
  // A video counts as a clip only with a non-empty file path; everything else goes through
  // PicturePath, so a sound or a video without a file answers an empty text.
  const bool clip = found->type == "video" && found->video && !found->video->filePath.empty();
  auto stored =
      clip ? std::optional<std::string>(found->video->filePath) : PicturePath(*found, all);
  // The id becomes the cache file's name, so only ids that IsPlainFolderName accepts get a
  // picture; the rest answer an empty text.
  if (!stored || !IsPlainFolderName(resourceId)) return std::string();

  auto folder = ZELK_TRY(sessionFolder());
  // The stored path is resolved within the session's resources folder, and a failure there fails
  // the call.
  auto source = ZELK_TRY(ResolveInside(JoinPath(folder, "resources"), *stored));
  const std::string cache = JoinPath(folder, "cache/thumbnails/" + resourceId + ".png");
  // Only the source file's time counts; an unreadable time becomes 0, which lets any existing
  // cache stand.
  if (auto cached = Cached(cache, {FileModifiedAt(source).value_or(0)}))
    return Base64Encode(*cached);

  // Clips are decoded at one frame, pictures are loaded with 96 by 96 passed to the resource
  // manager, and either is then made into a PNG at kResourceSide.
  auto picture =
      ZELK_TRY_WRAP(clip ? ClipThumbnailFrame(*resourceManager_, *stored)
                         : resourceManager_->LoadResource(*stored, kResourceSide, kResourceSide),
                    "failed to load the picture");
  auto png = ZELK_TRY(render::PictureThumbnailPng(*picture, kResourceSide));
  Keep(cache, png);
  return Base64Encode(png);
}

std::shared_ptr<Thumbnails> NewThumbnails(
    std::shared_ptr<render::IFrameCalculator> frameCalculator,
    std::shared_ptr<render::IResourceManager> resourceManager,
    std::shared_ptr<render::FrameMaker> frameMaker,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider) {
  // The collaborators are stored as given; none is checked for null here.
  return std::make_shared<Thumbnails>(
      std::move(frameCalculator), std::move(resourceManager), std::move(frameMaker),
      std::move(resourcesRepository), std::move(timelineRepository),
      std::move(projectSettingsRepository), std::move(sessionDirProvider));
}

}  // namespace zelk::usecase
