/*
 * Adds, removes and combines the session's media resources; each change is saved to the resources
 * document under the session's document lock and then followed by a resources update event.
 * AddResources copies and measures every supported file outside the lock, then loads, appends and
 * saves under it, and deletes its own copies if any step fails. The pictures and clips it keeps
 * are then prepared and given thumbnails. RemoveResource either deletes the stored file at once
 * or, with a timeline repository and a history, records the previous resources and timeline text
 * so that the removal can be undone. CreateImageAnimationResource checks that every listed image
 * has one size before adding an imageAnimation record.
 */
#include "backend/usecase/resource_addition.h"

#include <algorithm>

#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/domain/services/media_probe.h"

namespace zelk::usecase {

using namespace domain::models;

// Only the lower-cased extension is compared, so "Photo.JPG" is an image and a name without an
// extension gives an empty type; the content is not examined here.
std::string ResourceAddition::isSupportedFile(const std::string& path) {
  std::string extension = ToLower(FileExtension(path));
  if (extension == ".jpg" || extension == ".jpeg" || extension == ".png") return "image";
  if (extension == ".mp3" || extension == ".wav" || extension == ".ogg" || extension == ".m4a" ||
      extension == ".aac") {
    return "audio";
  }
  if (extension == ".mp4" || extension == ".mov" || extension == ".m4v" || extension == ".webm" ||
      extension == ".mkv") {
    return "video";
  }
  return "";
}

// Missing and unsupported paths are only printed and counted. The first file that fails to copy or
// measure ends the call, with no record saved and this call's copies removed. An empty list still
// loads, saves and emits.
Result<ResourcesData> ResourceAddition::AddResources(const std::vector<std::string>& paths) {
  size_t skipped = 0;
  // The copies made by this call; a failure removes them all, since no
  // record will point to them.
  std::vector<StoredCopy> copies;
  auto removeCopies = [&] {
    // Deletion results are ignored, so that cleanup goes as far as it can and the original error
    // is the one returned.
    for (const auto& copy : copies)
      (void)resourcesRepository_->DeleteResourceRawFile(copy.folder, copy.fileName);
  };
  // Copying and measuring take as long as the files are large: they happen
  // before the document is locked, so that edits of the timeline and other
  // documents are answered meanwhile. Each copy has a new name of its own.
  std::vector<Resource> added;
  for (const auto& source : paths) {
    // Checked before the type, so a missing file with a supported extension counts as skipped, not
    // as a failure.
    if (IsNotExist(source)) {
      Print("[SKIP] File not found: " + source + "\n");
      ++skipped;
      continue;
    }
    std::string type = isSupportedFile(source);
    if (type.empty()) {
      Print("[SKIP] Unsupported file type: " + source + "\n");
      ++skipped;
      continue;
    }
    Print("[PROCESSING] Adding " + type + " resource: " + source + "\n");
    auto resource = storeResource(source, type, copies);
    if (!resource) {
      removeCopies();
      return FailWrap("failed to add resource " + source, resource.error());
    }
    added.push_back(std::move(*resource));
    Print("[SUCCESS] Resource added successfully: " + source + "\n");
  }
  // Only recording them holds the lock.
  ResourcesData document;
  size_t initial = 0;
  {
    std::lock_guard lock(lock_->mutex);
    // Loaded only now, under the lock, so that records another call saved while these files were
    // being copied are kept.
    auto loaded = resourcesRepository_->Load();
    if (!loaded) {
      removeCopies();
      return FailWrap("failed to load resources data", loaded.error());
    }
    // A missing document starts as an empty list. For example, 2 existing records and 3 added
    // print 2 initial, 3 processed and 5 final.
    document = loaded->value_or(ResourcesData{.resources = List<Resource>::Empty()});
    initial = document.resources.size();
    for (Resource& resource : added) document.resources.push_back(resource);
    document.resources.MarkSet();
    // A failed save also removes the copies, since the document on disk never lists them.
    if (auto saved = resourcesRepository_->Save(document); !saved) {
      removeCopies();
      return FailWrap("failed to save resources data", saved.error());
    }
  }
  // Runs after the lock is released and only logs its failures, so a slow or failing preparation
  // never undoes the addition.
  for (const Resource& resource : added) prepare(resource);
  // An event failure is returned even though the resources are already saved.
  ZELK_TRY_WRAP(eventEmitter_->EmitUpdateStateResources(), "failed to emit resources update event");
  Print("Resource processing summary: " + std::to_string(initial) + " initial, " +
        std::to_string(added.size()) + " processed, " + std::to_string(skipped) + " skipped, " +
        std::to_string(document.resources.size()) + " final\n");
  return document;
}

namespace {

// A file refused for its size keeps that reason, naming the file the user chose.
std::optional<Error> TooLarge(const std::string& context, const Error& cause,
                              const std::string& source) {
  // Only errors coded ResourceTooLarge are rewrapped, with the chosen path added to their values.
  // Any other code gives nullopt, so the caller applies its own code.
  if (cause.Code() != codes::ResourceTooLarge.name) return std::nullopt;
  ErrorValues values = cause.Values();
  values.push_back({"path", source});
  return WrapCoded(codes::ResourceTooLarge, context, cause, std::move(values));
}

}  // namespace

Result<Resource> ResourceAddition::storeResource(const std::string& source, const std::string& type,
                                                 std::vector<StoredCopy>& copies) {
  // The stored name is the new id plus the original extension with its case; "Beach.PNG" gives the
  // name "Beach" and the stored file id + ".PNG" in images.
  auto id = ZELK_TRY_WRAP(uuidGenerator_->Generate(), "failed to generate UUID");
  std::string baseName(BaseName(source));
  std::string extension = FileExtension(baseName);
  std::string name = baseName.substr(0, baseName.size() - extension.size());
  std::string storedName = id + extension;
  // isSupportedFile only yields these three types, so the final branch is reached only by a caller
  // passing some other type.
  std::string folder;
  if (type == "audio")
    folder = "audio";
  else if (type == "image")
    folder = "images";
  else if (type == "video")
    folder = "video";
  else
    return Fail("unsupported resource type: " + type);

  // Noted before copying, so that a half-written copy goes too.
  copies.push_back({folder, storedName});
  // The repository is given the source as a path input to copy from.
  ZELK_TRY_WRAP(resourcesRepository_->SaveResourceRawFile(folder, storedName,
                                                          {.type = "path", .path = source}),
                "failed to save resource file");
  // Only the path is needed: the copy is measured from disk, never read whole.
  auto stored = ZELK_TRY_WRAP(resourcesRepository_->ResourceRawFilePath(folder, storedName),
                              "failed to load saved resource file");

  // The record keeps the relative folder/storedName. The absolute stored path is used only to
  // probe audio and pictures here.
  Resource resource{.id = id, .name = name, .type = type};
  std::string filePath = folder + "/" + storedName;
  if (type == "audio") {
    // An audio error that already has a code keeps it; an uncoded one becomes ResourceUnsupported
    // with the path and the lower-cased extension.
    auto duration = domain::services::ProbeAudioDurationMs(stored);
    if (!duration) {
      if (!duration.error().Code().empty())
        return FailWrap("failed to get audio metadata", duration.error());
      return std::unexpected(WrapCoded(codes::ResourceUnsupported, "failed to get audio metadata",
                                       duration.error(),
                                       {{"path", source}, {"extension", ToLower(extension)}}));
    }
    resource.audio = AudioData{.filePath = filePath, .meta = AudioMeta{.duration = *duration}};
  } else if (type == "image") {
    // Besides a too-large picture, every failure to read the size becomes ResourceUnsupported.
    auto size = domain::services::ReadPictureSize(stored);
    if (!size) {
      if (auto refused = TooLarge("failed to get image metadata", size.error(), source))
        return std::unexpected(*refused);
      return std::unexpected(WrapCoded(codes::ResourceUnsupported, "failed to get image metadata",
                                       size.error(),
                                       {{"path", source}, {"extension", ToLower(extension)}}));
    }
    resource.image = ImageData{.filePath = filePath,
                               .meta = ImageMeta{.width = size->width, .height = size->height}};
  } else if (type == "video") {
    // Recognised by its content: a file that is no clip FFmpeg can show is
    // refused, whatever its name says.
    auto clip = media_->ClipInfo(filePath);
    if (!clip) {
      if (auto refused = TooLarge("failed to get video metadata", clip.error(), source))
        return std::unexpected(*refused);
      // A file without a picture keeps its own code, so that the page can
      // say so; any other failure makes it a file that cannot be used.
      if (clip.error().Code() == codes::ClipNoVideoStream.name) {
        return std::unexpected(WrapCoded(codes::ClipNoVideoStream, "failed to get video metadata",
                                         clip.error(), {{"path", source}}));
      }
      return std::unexpected(WrapCoded(codes::ResourceUnsupported, "failed to get video metadata",
                                       clip.error(),
                                       {{"path", source}, {"extension", ToLower(extension)}}));
    }
    resource.video = VideoData{.filePath = filePath,
                               .meta = VideoMeta{.width = clip->width,
                                                 .height = clip->height,
                                                 .duration = clip->durationMs,
                                                 .hasAudio = clip->hasAudio}};
    // fps is set only for a positive frame rate; otherwise it keeps VideoMeta's default.
    if (clip->frameRate > 0) resource.video->meta->fps = clip->frameRate;
  }
  return resource;
}

void ResourceAddition::prepare(const Resource& resource) {
  // A picture takes precedence if a record has both. Audio and animation records have no stored
  // media here and return at once.
  const std::string* stored = resource.image   ? &resource.image->filePath
                              : resource.video ? &resource.video->filePath
                                               : nullptr;
  if (stored == nullptr) return;
  if (auto prepared = media_->PrepareMedia(*stored); !prepared) {
    Log(LogLevel::Warning,
        resource.name + " is shown without its prepared copies: " + prepared.error().Text());
  }
  // Without a thumbnail service only the media preparation runs.
  if (!thumbnails_) return;
  if (auto thumbnail = thumbnails_->ResourceThumbnail(resource.id); !thumbnail) {
    Log(LogLevel::Warning, "no thumbnail for " + resource.name + ": " + thumbnail.error().Text());
  }
}

// Runs entirely under the document lock. A missing document and an unknown id fail with the same
// not-found message.
Result<ResourcesData> ResourceDeletion::RemoveResource(const std::string& id) {
  std::lock_guard lock(lock_->mutex);
  auto loaded = ZELK_TRY_WRAP(resourcesRepository_->Load(), "failed to load resources data");
  if (!loaded.has_value()) return Fail("resource with ID " + id + " not found");
  ResourcesData document = std::move(*loaded);
  auto found = std::find_if(document.resources.begin(), document.resources.end(),
                            [&](const Resource& resource) { return resource.id == id; });
  if (found == document.resources.end()) return Fail("resource with ID " + id + " not found");
  const Resource removed = *found;
  // Undo needs both the history and the timeline repository. Without either, the file is deleted
  // before the record, and a failed deletion leaves the record in place.
  const bool undoable = history_ && timelineRepository_;
  std::string before;
  std::string timeline;
  if (undoable) {
    // Both plain texts are read before the save, so the history receives the state from before the
    // removal.
    before = ZELK_TRY_WRAP(resourcesRepository_->LoadPlain(), "failed to load resources data");
    timeline = ZELK_TRY_WRAP(timelineRepository_->LoadPlain(), "failed to load the timeline");
  } else if (removed.type != "imageAnimation") {
    ZELK_TRY_WRAP(deleteResourceFile(removed), "failed to delete resource file");
  }
  document.resources.erase(found);
  document.resources.MarkSet();
  ZELK_TRY_WRAP(resourcesRepository_->Save(document), "failed to save resources data");
  if (undoable) {
    // Undo brings the record back; its file stays until nothing kept lists it.
    if (auto recorded = history_->ResourcesReplaced(timeline, before); !recorded) {
      Log(LogLevel::Warning, "the removal of " + removed.name +
                                 " cannot be undone: " + recorded.error().Text());
      if (removed.type != "imageAnimation") (void)deleteResourceFile(removed);
    }
  }
  ZELK_TRY_WRAP(eventEmitter_->EmitUpdateStateResources(), "failed to emit resources update event");
  return document;
}

// The folder follows the type and the file name is the last part of the stored path; a type
// without its data, an unknown type, or an empty name fails. For example, audio at "audio/x.mp3"
// deletes "x.mp3" from audio.
Status ResourceDeletion::deleteResourceFile(const Resource& resource) {
  std::string filePath;
  std::string folder;
  if (resource.type == "audio" && resource.audio) {
    filePath = resource.audio->filePath;
    folder = "audio";
  } else if (resource.type == "image" && resource.image) {
    filePath = resource.image->filePath;
    folder = "images";
  } else if (resource.type == "video" && resource.video) {
    filePath = resource.video->filePath;
    folder = "video";
  }
  std::string fileName(BaseName(filePath));
  if (folder.empty() || fileName.empty())
    return Fail("file name not found for resource " + resource.id);
  ZELK_TRY_WRAP(resourcesRepository_->DeleteResourceRawFile(folder, fileName),
                "failed to delete resource file");
  return Ok();
}

// The first listed image sets the expected size, and every later one must match both width and
// height exactly. Repeated ids are checked like any other. For example, 1920x1080 followed by
// 1280x720 fails and names the second id.
Status ImageAnimationCreation::validateImageSizes(const ResourcesData& document,
                                                  const std::vector<std::string>& ids) {
  if (ids.empty()) return Fail("at least one resource ID must be specified");
  std::optional<ImageMeta> expected;
  for (const auto& id : ids) {
    auto found = std::find_if(document.resources.begin(), document.resources.end(),
                              [&](const Resource& resource) { return resource.id == id; });
    if (found == document.resources.end()) return Fail("resource not found: " + id);
    if (found->type != "image")
      return Fail("resource " + id + " is not an image (type: " + found->type + ")");
    if (!found->image) return Fail("image data not found for resource " + id);
    const ImageMeta& meta = found->image->meta;
    if (!expected) {
      expected = meta;
    } else if (meta.width != expected->width || meta.height != expected->height) {
      return Fail("image size mismatch: resource " + id + " has size " +
                  std::to_string(meta.width) + "x" + std::to_string(meta.height) +
                  ", but expected " + std::to_string(expected->width) + "x" +
                  std::to_string(expected->height));
    }
  }
  return Ok();
}

// Runs under the lock throughout. A linear or timeline type without its data yields no ids and so
// fails validation; any other type is refused before validation.
Status ImageAnimationCreation::CreateImageAnimationResource(const std::string& name,
                                                            const ImageAnimationData& data) {
  std::lock_guard lock(lock_->mutex);
  auto loaded = ZELK_TRY_WRAP(resourcesRepository_->Load(), "failed to load resources data");
  // A missing document counts as empty, so every listed id then fails as not found.
  ResourcesData document = loaded.value_or(ResourcesData{.resources = List<Resource>::Empty()});
  std::vector<std::string> ids;
  if (data.type == "linear") {
    if (data.linear) ids.assign(data.linear->resourceIds.begin(), data.linear->resourceIds.end());
  } else if (data.type == "timeline") {
    if (data.timeline) {
      for (const auto& item : data.timeline->items) ids.push_back(item.resourceId);
    }
  } else {
    return Fail("unsupported animation type: " + data.type);
  }
  ZELK_TRY_WRAP(validateImageSizes(document, ids), "image size validation failed");
  auto id = ZELK_TRY_WRAP(uuidGenerator_->Generate(), "failed to generate UUID");
  // The record holds the data as given and no file is written, in keeping with RemoveResource,
  // which deletes no file for this type.
  document.resources.push_back(
      Resource{.id = id, .name = name, .type = "imageAnimation", .imageAnimation = data});
  ZELK_TRY_WRAP(resourcesRepository_->Save(document), "failed to save resources data");
  ZELK_TRY_WRAP(eventEmitter_->EmitUpdateStateResources(), "failed to emit resources update event");
  Print("Image animation resource created successfully: " + name + " (ID: " + id + ")\n");
  return Ok();
}

std::shared_ptr<ResourceAddition> NewResourceAddition(
    std::shared_ptr<const domain::models::SessionData> sessionData,
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator,
    std::shared_ptr<domain::system::ITimer> timer,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::services::SessionDocumentLock> lock,
    std::shared_ptr<render::IResourceManager> media, std::shared_ptr<Thumbnails> thumbnails) {
  return std::make_shared<ResourceAddition>(
      std::move(sessionData), std::move(sessionDirProvider), std::move(uuidGenerator),
      std::move(timer), std::move(eventEmitter), std::move(resourcesRepository), std::move(lock),
      std::move(media), std::move(thumbnails));
}

// Null timeline or history arguments give removals that cannot be undone, as with the
// constructor's defaults.
std::shared_ptr<ResourceDeletion> NewResourceDeletion(
    std::shared_ptr<const domain::models::SessionData> sessionData,
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::services::SessionDocumentLock> lock,
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::services::TimelineHistory> history) {
  return std::make_shared<ResourceDeletion>(std::move(sessionData), std::move(sessionDirProvider),
                                            std::move(eventEmitter), std::move(resourcesRepository),
                                            std::move(lock), std::move(timelineRepository),
                                            std::move(history));
}

std::shared_ptr<ImageAnimationCreation> NewImageAnimationCreation(
    std::shared_ptr<const domain::models::SessionData> sessionData,
    std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<ImageAnimationCreation>(std::move(sessionData), std::move(uuidGenerator),
                                                  std::move(eventEmitter),
                                                  std::move(resourcesRepository), std::move(lock));
}

}  // namespace zelk::usecase
