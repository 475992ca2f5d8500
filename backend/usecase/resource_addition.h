#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/ports/timer.h"
#include "backend/domain/ports/uuid_generator.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/domain/services/session_document_lock.h"
#include "backend/domain/services/timeline_history.h"
#include "backend/render/resource_manager.h"
#include "backend/usecase/thumbnails.h"

namespace zelk::usecase {

// Imports picture, audio and video files into the session: each supported
// file is copied under a new id, measured and recorded. The first failing file
// ends the call with nothing saved. What is kept is then readied for quick
// showing (`media`: reduced copies of big pictures, key frame indexes of
// clips; `thumbnails`, when given: the resources' small pictures).
class ResourceAddition {
 public:
  ResourceAddition(std::shared_ptr<const domain::models::SessionData> sessionData,
                   std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
                   std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator,
                   std::shared_ptr<domain::system::ITimer> timer,
                   std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                   std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
                   std::shared_ptr<domain::services::SessionDocumentLock> lock,
                   std::shared_ptr<render::IResourceManager> media,
                   std::shared_ptr<Thumbnails> thumbnails)
      : sessionData_(std::move(sessionData)),
        sessionDirProvider_(std::move(sessionDirProvider)),
        uuidGenerator_(std::move(uuidGenerator)),
        timer_(std::move(timer)),
        eventEmitter_(std::move(eventEmitter)),
        resourcesRepository_(std::move(resourcesRepository)),
        lock_(std::move(lock)),
        media_(std::move(media)),
        thumbnails_(std::move(thumbnails)) {}

  [[nodiscard]] Result<domain::models::ResourcesData> AddResources(
      const std::vector<std::string>& paths);

  // The resource type of a path by its lower-case extension, or empty.
  static std::string isSupportedFile(const std::string& path);

 private:
  // A media file this call copied into the session.
  struct StoredCopy {
    std::string folder;
    std::string fileName;
  };
  // Copies one file into the project and measures it: the record to add.
  Result<domain::models::Resource> storeResource(const std::string& source, const std::string& type,
                                                 std::vector<StoredCopy>& copies);
  // Readies a kept resource for quick showing; a failure costs only speed.
  void prepare(const domain::models::Resource& resource);

  std::shared_ptr<const domain::models::SessionData> sessionData_;
  std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider_;
  std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator_;
  std::shared_ptr<domain::system::ITimer> timer_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
  std::shared_ptr<render::IResourceManager> media_;
  std::shared_ptr<Thumbnails> thumbnails_;
};

std::shared_ptr<ResourceAddition> NewResourceAddition(
    std::shared_ptr<const domain::models::SessionData> sessionData,
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator,
    std::shared_ptr<domain::system::ITimer> timer,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::services::SessionDocumentLock> lock,
    std::shared_ptr<render::IResourceManager> media, std::shared_ptr<Thumbnails> thumbnails);

// Removes one resource: its stored file first, then its record.
class ResourceDeletion {
 public:
  // With the session's timeline and history, a removal is a step the user can
  // undo: the file stays until no kept version lists the resource. Without
  // them the file goes at once.
  ResourceDeletion(std::shared_ptr<const domain::models::SessionData> sessionData,
                   std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
                   std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                   std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
                   std::shared_ptr<domain::services::SessionDocumentLock> lock,
                   std::shared_ptr<domain::repository::TimelineRepository> timelineRepository = nullptr,
                   std::shared_ptr<domain::services::TimelineHistory> history = nullptr)
      : sessionData_(std::move(sessionData)),
        sessionDirProvider_(std::move(sessionDirProvider)),
        eventEmitter_(std::move(eventEmitter)),
        resourcesRepository_(std::move(resourcesRepository)),
        lock_(std::move(lock)),
        timelineRepository_(std::move(timelineRepository)),
        history_(std::move(history)) {}

  [[nodiscard]] Result<domain::models::ResourcesData> RemoveResource(const std::string& id);

 private:
  Status deleteResourceFile(const domain::models::Resource& resource);

  std::shared_ptr<const domain::models::SessionData> sessionData_;
  std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository_;
  std::shared_ptr<domain::services::TimelineHistory> history_;
};

std::shared_ptr<ResourceDeletion> NewResourceDeletion(
    std::shared_ptr<const domain::models::SessionData> sessionData,
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::services::SessionDocumentLock> lock,
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::services::TimelineHistory> history);

// Creates an image animation from images of the same size.
class ImageAnimationCreation {
 public:
  ImageAnimationCreation(
      std::shared_ptr<const domain::models::SessionData> sessionData,
      std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator,
      std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
      std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
      std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : sessionData_(std::move(sessionData)),
        uuidGenerator_(std::move(uuidGenerator)),
        eventEmitter_(std::move(eventEmitter)),
        resourcesRepository_(std::move(resourcesRepository)),
        lock_(std::move(lock)) {}

  [[nodiscard]] Status CreateImageAnimationResource(const std::string& name,
                                                    const domain::models::ImageAnimationData& data);

  [[nodiscard]] static Status validateImageSizes(const domain::models::ResourcesData& document,
                                                 const std::vector<std::string>& ids);

 private:
  std::shared_ptr<const domain::models::SessionData> sessionData_;
  std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<ImageAnimationCreation> NewImageAnimationCreation(
    std::shared_ptr<const domain::models::SessionData> sessionData,
    std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

}  // namespace zelk::usecase
