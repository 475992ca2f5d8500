#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/checks/timeline_check.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/domain/services/session_document_lock.h"
#include "backend/domain/services/timeline_history.h"
#include "backend/render/audio_maker.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"

namespace zelk::usecase {

// The collaborators of the timeline's checks.
struct TimelineCheckingDependencies {
  std::shared_ptr<render::IFrameCalculator> frameCalculator;
  std::shared_ptr<render::FrameMaker> frameMaker;
  std::shared_ptr<render::AudioMaker> audioMaker;
  std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider;
  std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository;
  std::shared_ptr<domain::repository::TimelineRepository> timelineRepository;
  std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository;
  // For quick fixes: tells the page what changed, and keeps saves apart
  // (none for the command line's check).
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter;
  std::shared_ptr<domain::services::SessionDocumentLock> lock;
  // Names the resources that were removed while a step can bring them back.
  std::shared_ptr<domain::services::TimelineHistory> history;
};

// What the checks found, for the page and the command line.
struct TimelineCheck {
  std::vector<checks::TimelineProblem> problems;
};

// Checks the current session's timeline as a viewer would see and hear it.
class TimelineChecking {
 public:
  explicit TimelineChecking(TimelineCheckingDependencies dependencies)
      : d_(std::move(dependencies)) {}

  // The problems of the stored timeline (none while there is no timeline).
  [[nodiscard]] Result<std::vector<checks::TimelineProblem>> CheckTimeline();
  // The problems of `timeline` with the session's resources and settings.
  [[nodiscard]] Result<std::vector<checks::TimelineProblem>> CheckTimeline(
      const domain::models::TimelineData& timeline);
  // Mends one problem where the mend is certain and saves it (the timeline
  // as one step of its history; ducking as the project's mix setting), then
  // answers the problems left. Fails when the problem has no quick fix.
  [[nodiscard]] Result<std::vector<checks::TimelineProblem>> QuickFix(
      const checks::TimelineProblem& problem);
  // Fits the timeline to the project's format (pictures cover the frame,
  // captions lie inside the safe area): one step to undo. Answers what the
  // checks find afterwards.
  [[nodiscard]] Result<std::vector<checks::TimelineProblem>> FitToFormat();

 private:
  TimelineCheckingDependencies d_;
  // The levels of the last mix measured, by what it was mixed from and where
  // it was measured: most changes of a timeline leave its sound as it was.
  std::mutex mixMutex_;
  std::string mixKey_;
  std::vector<render::MixLevel> mixLevels_;
};

std::shared_ptr<TimelineChecking> NewTimelineChecking(TimelineCheckingDependencies dependencies);

}  // namespace zelk::usecase
