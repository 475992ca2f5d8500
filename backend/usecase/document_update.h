#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "backend/base/error.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/project_repository.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/services/project_settings_rules.h"
#include "backend/domain/services/session_document_lock.h"

namespace zelk::usecase {

// Stores one document of a session as the page sent it, under the session's
// document lock, and announces the change. `Kind` names the document, its
// repository, the event that announces it and what is checked and normalised
// before it is stored. Errors of the rules, the repository and the emitter
// are returned unchanged.
template <class Kind>
class DocumentUpdate {
 public:
  using Document = typename Kind::Document;
  using Repository = typename Kind::Repository;

  DocumentUpdate(std::shared_ptr<Repository> repository,
                 std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                 std::shared_ptr<domain::services::SessionDocumentLock> lock)
      : repository_(std::move(repository)),
        eventEmitter_(std::move(eventEmitter)),
        lock_(std::move(lock)) {}

  [[nodiscard]] Status Update(const Document& document) {
    auto stored = ZELK_TRY(Kind::Prepare(document));
    {
      std::lock_guard lock(lock_->mutex);
      ZELK_TRY(repository_->Save(stored));
    }
    return ((*eventEmitter_).*Kind::kAnnounce)();
  }

 private:
  std::shared_ptr<Repository> repository_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  std::shared_ptr<domain::services::SessionDocumentLock> lock_;
};

// A document stored exactly as received.
template <class D, class R, Status (domain::system::IEventEmitter::*Announce)()>
struct PlainDocument {
  using Document = D;
  using Repository = R;
  static constexpr auto kAnnounce = Announce;
  static Result<Document> Prepare(const Document& document) { return document; }
};

using ProjectDocument =
    PlainDocument<domain::models::ProjectData, domain::repository::ProjectRepository,
                  &domain::system::IEventEmitter::EmitUpdateStateProject>;
using ResourcesDocument =
    PlainDocument<domain::models::ResourcesData, domain::repository::ResourcesRepository,
                  &domain::system::IEventEmitter::EmitUpdateStateResources>;
using TimelineDocument =
    PlainDocument<domain::models::TimelineData, domain::repository::TimelineRepository,
                  &domain::system::IEventEmitter::EmitUpdateStateTimeline>;

// The project settings are checked first and stored normalised.
struct ProjectSettingDocument {
  using Document = domain::models::ProjectSettingData;
  using Repository = domain::repository::ProjectSettingsRepository;
  static constexpr auto kAnnounce = &domain::system::IEventEmitter::EmitUpdateStateProjectSetting;
  static Result<Document> Prepare(const Document& settings) {
    ZELK_TRY(domain::services::CheckProjectSettings(settings));
    return domain::services::NormalizeProjectSettings(settings);
  }
};

using ProjectUpdate = DocumentUpdate<ProjectDocument>;
using ProjectSettingUpdate = DocumentUpdate<ProjectSettingDocument>;
using ResourcesUpdate = DocumentUpdate<ResourcesDocument>;
using TimelineUpdate = DocumentUpdate<TimelineDocument>;

template <class Update>
std::shared_ptr<Update> NewDocumentUpdate(
    std::shared_ptr<typename Update::Repository> repository,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::services::SessionDocumentLock> lock) {
  return std::make_shared<Update>(std::move(repository), std::move(eventEmitter), std::move(lock));
}

}  // namespace zelk::usecase
