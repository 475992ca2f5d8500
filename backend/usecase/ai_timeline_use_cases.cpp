#include "backend/usecase/ai_timeline_use_cases.h"

#include <optional>

#include "backend/base/log.h"

namespace zelk::usecase {

namespace {

Status StoreAndComplete(const AITimelineDependencies& d, const domain::models::TimelineData& timeline,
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
  if (auto completed = d.timelineCompletionService->ExecuteCompletion(); !completed) {
    Log(std::string(completionLog) + completed.error().Text());
    return FailWrap(completionError, completed.error());
  }
  if (auto emitted = d.eventEmitter->EmitUpdateStateResources(); !emitted) {
    return FailWrap("failed to emit resources update event", emitted.error());
  }
  if (auto emitted = d.eventEmitter->EmitUpdateStateTimeline(); !emitted) {
    return FailWrap("failed to emit timeline update event", emitted.error());
  }
  return Ok();
}

}  // namespace

Status AITimelineGeneration::GenerateTimeline(const std::string& description) {
  auto* chat = dynamic_cast<domain::services::ClaudeChat*>(d_.claudeChat.get());
  if (!chat) return Fail("claude chat service is not of expected type");
  auto timeline = chat->GenerateTimeline(description);
  if (!timeline) {
    Log("Failed to generate timeline via Claude: " + timeline.error().Text());
    return FailWrap("failed to generate timeline", timeline.error());
  }
  ZELK_TRY(StoreAndComplete(d_, *timeline, "Failed to process timeline completion: ",
                            "failed to process timeline completion"));
  Log("Successfully generated and saved timeline");
  return Ok();
}

Result<domain::services::EditTrace> AITimelineEditing::EditTimeline(const std::string& request) {
  auto* chat = dynamic_cast<domain::services::ClaudeChat*>(d_.claudeChat.get());
  if (!chat) return Fail("claude chat service is not of expected type");
  domain::services::EditTrace trace;
  auto timeline = chat->EditTimeline(request, &trace);
  if (!timeline) {
    Log("Failed to edit timeline via Claude: " + timeline.error().Text());
    return FailWrap("failed to edit timeline", timeline.error());
  }
  ZELK_TRY(StoreAndComplete(d_, *timeline, "Failed to process text2speech events: ",
                            "failed to process text2speech events"));
  Log("Successfully edited and saved timeline");
  return trace;
}

}  // namespace zelk::usecase
