#pragma once

#include <memory>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/infrastructure/repository/project_settings_repository.h"
#include "backend/domain/infrastructure/repository/resources_repository.h"
#include "backend/domain/infrastructure/repository/timeline_repository.h"
#include "backend/domain/infrastructure/system/event_emitter.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/domain/services/session_document_lock.h"
#include "backend/domain/services/timeline_chat.h"
#include "backend/domain/services/timeline_completion_service.h"
#include "backend/domain/services/timeline_history.h"

namespace zelk::usecase {

// The collaborators of the two AI requests.
struct AITimelineDependencies {
  std::shared_ptr<domain::services::Chat> timelineChat;
  std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter;
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository;
  std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository;
  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository;
  std::shared_ptr<domain::services::TimelineCompletionService> timelineCompletionService;
  std::shared_ptr<domain::services::SessionDocumentLock> lock;
  // Every save of one request is one step of the timeline's history.
  std::shared_ptr<domain::services::TimelineHistory> history;
};

// Makes a timeline from a description, stores it, voices and re-times it, and
// tells the page to reload resources and timeline.
class AITimelineGeneration {
 public:
  explicit AITimelineGeneration(AITimelineDependencies dependencies) : d_(std::move(dependencies)) {}
  // Answers what the completion could not do (unvoiced lines, a failed re-timing).
  [[nodiscard]] Result<domain::services::CompletionReport> GenerateTimeline(const std::string& description);

 private:
  AITimelineDependencies d_;
};

std::shared_ptr<AITimelineGeneration> NewAITimelineGeneration(AITimelineDependencies dependencies);

// What an edit did: what the model changed (the timeline it started from and
// its patch) and what the completion could not do.
struct EditOutcome {
  domain::services::EditTrace trace;
  domain::services::CompletionReport report;
};

// Changes the current timeline by a request, then the same steps.
class AITimelineEditing {
 public:
  explicit AITimelineEditing(AITimelineDependencies dependencies) : d_(std::move(dependencies)) {}
  [[nodiscard]] Result<EditOutcome> EditTimeline(const std::string& request);

 private:
  AITimelineDependencies d_;
};

std::shared_ptr<AITimelineEditing> NewAITimelineEditing(AITimelineDependencies dependencies);

}  // namespace zelk::usecase
