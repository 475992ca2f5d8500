#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/domain/services/session_document_lock.h"
#include "backend/domain/services/timeline_chat.h"
#include "backend/domain/services/timeline_completion_service.h"
#include "backend/domain/services/timeline_history.h"
#include "backend/usecase/frame_preview.h"
#include "backend/usecase/timeline_checking.h"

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
  explicit AITimelineGeneration(AITimelineDependencies dependencies)
      : d_(std::move(dependencies)) {}
  // Answers what the completion could not do (unvoiced lines, a failed re-timing).
  [[nodiscard]] Result<domain::services::CompletionReport> GenerateTimeline(
      const std::string& description);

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

// What a repair by the model did: the edit, whether the model was shown the
// frames of the problems, and the problems left afterwards.
struct TimelineRepair {
  EditOutcome outcome;
  bool imagesSent = false;
  std::vector<checks::TimelineProblem> problems;
};

// Has the model mend the timeline's problems through the editing flow, shown
// the frame in the middle of each problem.
// A generation, and the review that followed it: the errors its checks found
// and the model's repair (none when there was nothing to fix or the review
// is turned off; `reviewError` when the repair failed).
struct GenerationOutcome {
  domain::services::CompletionReport report;
  int64_t reviewedErrors = 0;
  std::optional<TimelineRepair> review;
  std::string reviewError;
};

class AITimelineRepair {
 public:
  AITimelineRepair(AITimelineDependencies dependencies, std::shared_ptr<TimelineChecking> checking,
                   std::shared_ptr<FramePreview> frames)
      : d_(std::move(dependencies)), checking_(std::move(checking)), frames_(std::move(frames)) {}
  // The problems of these codes (all when empty).
  [[nodiscard]] Result<TimelineRepair> FixProblems(const std::vector<std::string>& codes);
  // These problems, as the timeline's checks just found them.
  [[nodiscard]] Result<TimelineRepair> Fix(const std::vector<checks::TimelineProblem>& chosen);
  // The review after a generation: the errors the new timeline's checks
  // find, fixed by the model in one round. Fills the outcome's review
  // members; a failure is told there, never returned.
  void Review(GenerationOutcome& outcome);

  // Frames the model is shown at most, and their width.
  static constexpr size_t kMostFrames = 8;
  static constexpr int64_t kFrameWidth = 768;

 private:
  AITimelineDependencies d_;
  std::shared_ptr<TimelineChecking> checking_;
  std::shared_ptr<FramePreview> frames_;
};

std::shared_ptr<AITimelineRepair> NewAITimelineRepair(AITimelineDependencies dependencies,
                                                      std::shared_ptr<TimelineChecking> checking,
                                                      std::shared_ptr<FramePreview> frames);

}  // namespace zelk::usecase
