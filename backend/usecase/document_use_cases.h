/*
 * Declares, for each of the four session documents (project, project settings, resources and
 * timeline), a Get class that forwards its repository's Load and an Update class that saves and
 * announces, each with a New* factory returning a shared pointer. None of the classes holds state
 * of its own beyond the shared repository, emitter and lock pointers, so several readers and
 * writers can be built on one repository. Updates exclude each other only when they are given the
 * same SessionDocumentLock object, because each locks the mutex of the lock it was constructed
 * with. The Get classes take no lock at all.
 */
#pragma once

#include <memory>
#include <optional>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/project_repository.h"
#include "backend/domain/infrastructure/repository/project_settings_repository.h"
#include "backend/domain/infrastructure/repository/resources_repository.h"
#include "backend/domain/infrastructure/repository/timeline_repository.h"
#include "backend/domain/infrastructure/system/event_emitter.h"
#include "backend/domain/services/session_document_lock.h"

namespace zelk::usecase {

// The plain document operations of a session: read a document (nothing when
// its file is missing), or store one as received and announce the change.
// Errors of the repositories and the emitter are returned unchanged.

class ProjectGet {
 public:
  // Takes shared ownership of the repository, so this reader and an Update built on the same
  // pointer work on one repository.
  explicit ProjectGet(std::shared_ptr<domain::repository::ProjectRepository> projectRepository)
      : projectRepository_(std::move(projectRepository)) {}
  // Returns Load's result untouched and takes no session lock, so it never waits on an Update's
  // Save; a read error comes back as the Result's error.
  [[nodiscard]] Result<std::optional<domain::models::ProjectData>> GetProject() { return projectRepository_->Load(); }

 private:
  std::shared_ptr<domain::repository::ProjectRepository> projectRepository_;
};

std::shared_ptr<ProjectGet> NewProjectGet(std::shared_ptr<domain::repository::ProjectRepository> projectRepository);

// Holds the repository, emitter and lock needed to save a project and announce it with
// EmitUpdateStateProject.
class ProjectUpdate {
 public:
  ProjectUpdate(std::shared_ptr<domain::repository::ProjectRepository> projectRepository,
                std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : projectRepository_(std::move(projectRepository)), eventEmitter_(std::move(eventEmitter)), lock_(std::move(lock)) {}
  // Locks only around Save, then announces; a Save error is returned and nothing is announced.
  [[nodiscard]] Status UpdateProject(const domain::models::ProjectData& project);

 private:
  std::shared_ptr<domain::repository::ProjectRepository> projectRepository_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  // Its mutex serialises this class's Save with those of every other Update built on the same lock
  // object.
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<ProjectUpdate> NewProjectUpdate(
    std::shared_ptr<domain::repository::ProjectRepository> projectRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

class ProjectSettingGet {
 public:
  explicit ProjectSettingGet(std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository)
      : projectSettingsRepository_(std::move(projectSettingsRepository)) {}
  // Forwards Load without locking or checking, so settings are returned as stored, whatever the
  // rules would say of them now.
  [[nodiscard]] Result<std::optional<domain::models::ProjectSettingData>> GetProjectSetting() {
    return projectSettingsRepository_->Load();
  }

 private:
  std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository_;
};

std::shared_ptr<ProjectSettingGet> NewProjectSettingGet(
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository);

// Like ProjectUpdate, but the settings must pass CheckProjectSettings before they are saved.
class ProjectSettingUpdate {
 public:
  ProjectSettingUpdate(std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
                       std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                       std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : projectSettingsRepository_(std::move(projectSettingsRepository)),
        eventEmitter_(std::move(eventEmitter)),
        lock_(std::move(lock)) {}
  // CheckProjectSettings runs before the lock is taken; settings it rejects return its error and
  // are neither saved nor announced.
  [[nodiscard]] Status UpdateProjectSetting(const domain::models::ProjectSettingData& settings);

 private:
  std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  // Same object as the other Updates of the session when built that way; only its mutex is used,
  // for the Save alone.
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<ProjectSettingUpdate> NewProjectSettingUpdate(
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

class ResourcesGet {
 public:
  explicit ResourcesGet(std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository)
      : resourcesRepository_(std::move(resourcesRepository)) {}
  // Forwards Load as is; callers such as the frame preview treat an empty result as a document not
  // yet written.
  [[nodiscard]] Result<std::optional<domain::models::ResourcesData>> GetResources() {
    return resourcesRepository_->Load();
  }

 private:
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository_;
};

std::shared_ptr<ResourcesGet> NewResourcesGet(
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository);

class ResourcesUpdate {
 public:
  ResourcesUpdate(std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
                  std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                  std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : resourcesRepository_(std::move(resourcesRepository)), eventEmitter_(std::move(eventEmitter)), lock_(std::move(lock)) {}
  // Locks only around Save, then announces with EmitUpdateStateResources; a Save error skips the
  // announce.
  [[nodiscard]] Status UpdateResources(const domain::models::ResourcesData& resources);

 private:
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<ResourcesUpdate> NewResourcesUpdate(
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

class TimelineGet {
 public:
  explicit TimelineGet(std::shared_ptr<domain::repository::TimelineRepository> timelineRepository)
      : timelineRepository_(std::move(timelineRepository)) {}
  // Forwards Load without the session lock, so it may return the timeline from just before a
  // concurrent Save.
  [[nodiscard]] Result<std::optional<domain::models::TimelineData>> GetTimeline() { return timelineRepository_->Load(); }

 private:
  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository_;
};

std::shared_ptr<TimelineGet> NewTimelineGet(std::shared_ptr<domain::repository::TimelineRepository> timelineRepository);

class TimelineUpdate {
 public:
  TimelineUpdate(std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
                 std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                 std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : timelineRepository_(std::move(timelineRepository)), eventEmitter_(std::move(eventEmitter)), lock_(std::move(lock)) {}
  // Locks only around Save, then announces with EmitUpdateStateTimeline; the emitter's status is
  // the result.
  [[nodiscard]] Status UpdateTimeline(const domain::models::TimelineData& timeline);

 private:
  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  // Shared lock object; sharing it is what keeps a timeline Save from overlapping the other
  // documents' Saves.
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

std::shared_ptr<TimelineUpdate> NewTimelineUpdate(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock);

}  // namespace zelk::usecase
