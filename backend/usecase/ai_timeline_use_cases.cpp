#include "backend/usecase/ai_timeline_use_cases.h"

#include <optional>

#include "backend/base/log.h"

namespace zelk::usecase {

namespace {

Result<domain::services::CompletionReport> StoreAndComplete(const AITimelineDependencies& d,
                                                           const domain::models::TimelineData& timeline,
                                                           const char* completionLog, const char* completionError) {
  // The model's timeline, the voiced one and the re-timed one: one undo step.
  std::optional<domain::services::TimelineHistory::Group> group;
  if (d.history) group.emplace(d.history->BeginGroup());
  {
    std::lock_guard lock(d.lock->mutex);
    if (auto saved = d.timelineRepository->Save(timeline); !saved) {
      Log("Failed to save timeline.json: " + saved.error().Text());
      return FailWrap("failed to save timeline.json", saved.error());
    }
  }
  auto completed = d.timelineCompletionService->ExecuteCompletion();
  // The new timeline, and any voices made before a failure, are on disk now:
  // the page must show them whatever the completion's outcome.
  auto resourcesEmitted = d.eventEmitter->EmitUpdateStateResources();
  auto timelineEmitted = d.eventEmitter->EmitUpdateStateTimeline();
  if (!completed) {
    Log(std::string(completionLog) + completed.error().Text());
    return FailWrap(completionError, completed.error());
  }
  if (!resourcesEmitted) return FailWrap("failed to emit resources update event", resourcesEmitted.error());
  if (!timelineEmitted) return FailWrap("failed to emit timeline update event", timelineEmitted.error());
  return completed;
}

}  // namespace

Result<domain::services::CompletionReport> AITimelineGeneration::GenerateTimeline(const std::string& description) {
  auto* chat = dynamic_cast<domain::services::TimelineChat*>(d_.timelineChat.get());
  if (!chat) return Fail("claude chat service is not of expected type");
  auto timeline = chat->GenerateTimeline(description);
  if (!timeline) {
    Log("Failed to generate timeline via Claude: " + timeline.error().Text());
    return FailWrap("failed to generate timeline", timeline.error());
  }
  auto report = StoreAndComplete(d_, *timeline, "Failed to process timeline completion: ",
                                 "failed to process timeline completion");
  if (!report) return report;
  Log("Successfully generated and saved timeline");
  return report;
}

Result<EditOutcome> AITimelineEditing::EditTimeline(const std::string& request) {
  auto* chat = dynamic_cast<domain::services::TimelineChat*>(d_.timelineChat.get());
  if (!chat) return Fail("claude chat service is not of expected type");
  domain::services::EditTrace trace;
  auto timeline = chat->EditTimeline(request, "editing", &trace);
  if (!timeline) {
    Log("Failed to edit timeline via Claude: " + timeline.error().Text());
    return FailWrap("failed to edit timeline", timeline.error());
  }
  auto report = StoreAndComplete(d_, *timeline, "Failed to process text2speech events: ",
                                 "failed to process text2speech events");
  if (!report) return Fail(report.error());
  Log("Successfully edited and saved timeline");
  return EditOutcome{std::move(trace), std::move(*report)};
}

std::shared_ptr<AITimelineGeneration> NewAITimelineGeneration(AITimelineDependencies dependencies) {
  return std::make_shared<AITimelineGeneration>(std::move(dependencies));
}

std::shared_ptr<AITimelineEditing> NewAITimelineEditing(AITimelineDependencies dependencies) {
  return std::make_shared<AITimelineEditing>(std::move(dependencies));
}

}  // namespace zelk::usecase
