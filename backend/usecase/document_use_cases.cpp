/*
 * Implements the store-and-announce step of each session document, plus factories that wrap each
 * use case in a shared pointer. Every Update method takes the session's document lock only around
 * the repository Save and releases it before calling the matching emitter method. A failed Save
 * therefore returns before anything is announced, and the announce never runs under the lock. Only
 * the project settings are checked first, before the lock is taken, so rejected settings never
 * reach the repository.
 */
#include "backend/usecase/document_use_cases.h"

#include "backend/domain/services/project_settings_rules.h"

namespace zelk::usecase {

Status ProjectUpdate::UpdateProject(const domain::models::ProjectData& project) {
  {
    // Held only for the Save; the braces release it before the announce, so the emitter and its
    // listeners run without this mutex held.
    std::lock_guard lock(lock_->mutex);
    // A failing Save returns its error through ZELK_TRY, which leaves the guard's scope
    // (unlocking) and skips the announce entirely.
    ZELK_TRY(projectRepository_->Save(project));
  }
  // Reached only after a successful Save, and the emitter's status becomes the result, so an error
  // here means the document is already stored but was not announced.
  return eventEmitter_->EmitUpdateStateProject();
}

Status ProjectSettingUpdate::UpdateProjectSetting(const domain::models::ProjectSettingData& settings) {
  // Checked before locking, so rejected settings neither wait on the lock nor touch the
  // repository; accepted settings are then saved exactly as passed in.
  ZELK_TRY(domain::services::CheckProjectSettings(settings));
  {
    std::lock_guard lock(lock_->mutex);
    ZELK_TRY(projectSettingsRepository_->Save(settings));
  }
  return eventEmitter_->EmitUpdateStateProjectSetting();
}

Status ResourcesUpdate::UpdateResources(const domain::models::ResourcesData& resources) {
  {
    std::lock_guard lock(lock_->mutex);
    // Same order as UpdateProject: a Save error returns here, under the guard, and no resources
    // event is sent.
    ZELK_TRY(resourcesRepository_->Save(resources));
  }
  return eventEmitter_->EmitUpdateStateResources();
}

Status TimelineUpdate::UpdateTimeline(const domain::models::TimelineData& timeline) {
  {
    std::lock_guard lock(lock_->mutex);
    // Same order as UpdateProject: only a successful Save reaches the timeline announce below.
    ZELK_TRY(timelineRepository_->Save(timeline));
  }
  return eventEmitter_->EmitUpdateStateTimeline();
}

// Each New* function only moves its arguments into std::make_shared of the matching class and adds
// nothing else.
std::shared_ptr<ProjectGet> NewProjectGet(std::shared_ptr<domain::repository::ProjectRepository> projectRepository) {
  return std::make_shared<ProjectGet>(std::move(projectRepository));
}

std::shared_ptr<ProjectUpdate> NewProjectUpdate(
    std::shared_ptr<domain::repository::ProjectRepository> projectRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<ProjectUpdate>(std::move(projectRepository), std::move(eventEmitter), std::move(lock));
}

std::shared_ptr<ResourcesGet> NewResourcesGet(
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository) {
  return std::make_shared<ResourcesGet>(std::move(resourcesRepository));
}

std::shared_ptr<ResourcesUpdate> NewResourcesUpdate(
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<ResourcesUpdate>(std::move(resourcesRepository), std::move(eventEmitter), std::move(lock));
}

std::shared_ptr<ProjectSettingGet> NewProjectSettingGet(
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository) {
  return std::make_shared<ProjectSettingGet>(std::move(projectSettingsRepository));
}

std::shared_ptr<ProjectSettingUpdate> NewProjectSettingUpdate(
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<ProjectSettingUpdate>(std::move(projectSettingsRepository), std::move(eventEmitter),
                                                std::move(lock));
}

std::shared_ptr<TimelineGet> NewTimelineGet(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository) {
  return std::make_shared<TimelineGet>(std::move(timelineRepository));
}

std::shared_ptr<TimelineUpdate> NewTimelineUpdate(
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<TimelineUpdate>(std::move(timelineRepository), std::move(eventEmitter), std::move(lock));
}

}  // namespace zelk::usecase
