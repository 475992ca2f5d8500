/*
 * The three AI requests (generating, editing and repairing a timeline) each get a new timeline
 * from the timeline chat service and pass it to StoreAndComplete. StoreAndComplete saves the
 * timeline under the session document lock, runs the completion service, and tells the page to
 * reload resources and timeline. A repair first runs the timeline checks and builds a text request
 * that lists the chosen problems, with frames rendered at their midpoints. After the repair is
 * stored, the checks run again to report what is left. Review follows a generation, fixes only
 * problems of severity "error", and records a failure in the outcome instead of returning it.
 */
#include "backend/usecase/ai_timeline_use_cases.h"

#include <algorithm>
#include <map>
#include <optional>

#include "backend/base/base64.h"
#include "backend/base/log.h"

namespace zelk::usecase {

namespace {

// Saves, completes and emits, in that order. The log and error texts come from the caller, so each
// request reports a failed completion in its own words. The history group, when there is one,
// lives until the function returns, so the save and the completion's writes fall inside it.
Result<domain::services::CompletionReport> StoreAndComplete(
    const AITimelineDependencies& d, const domain::models::TimelineData& timeline,
    const char* completionLog, const char* completionError) {
  // The model's timeline, the voiced one and the re-timed one: one undo step.
  std::optional<domain::services::TimelineHistory::Group> group;
  if (d.history) group.emplace(d.history->BeginGroup());
  {
    // The lock covers only the save. The completion and the two emits run outside it.
    std::lock_guard lock(d.lock->mutex);
    if (auto saved = d.timelineRepository->Save(timeline); !saved) {
      Log(LogLevel::Error, "Failed to save timeline.json: " + saved.error().Text());
      return FailWrap("failed to save timeline.json", saved.error());
    }
  }
  auto completed = d.timelineCompletionService->ExecuteCompletion();
  // The new timeline, and any voices made before a failure, are on disk now:
  // the page must show them whatever the completion's outcome.
  auto resourcesEmitted = d.eventEmitter->EmitUpdateStateResources();
  auto timelineEmitted = d.eventEmitter->EmitUpdateStateTimeline();
  // A completion failure wins over an emit failure. An emit failure is returned only when the
  // completion succeeded, and then the resources failure comes before the timeline failure.
  if (!completed) {
    Log(LogLevel::Error, std::string(completionLog) + completed.error().Text());
    return FailWrap(completionError, completed.error());
  }
  if (!resourcesEmitted)
    return FailWrap("failed to emit resources update event", resourcesEmitted.error());
  if (!timelineEmitted)
    return FailWrap("failed to emit timeline update event", timelineEmitted.error());
  return completed;
}

}  // namespace

Result<domain::services::CompletionReport> AITimelineGeneration::GenerateTimeline(
    const std::string& description) {
  // The dependency is held as a general Chat. Only a TimelineChat can generate, so any other kind
  // fails here before the model is asked.
  auto* chat = dynamic_cast<domain::services::TimelineChat*>(d_.timelineChat.get());
  if (!chat) return Fail("claude chat service is not of expected type");
  auto timeline = chat->GenerateTimeline(description);
  if (!timeline) {
    Log(LogLevel::Error, "Failed to generate timeline via Claude: " + timeline.error().Text());
    return FailWrap("failed to generate timeline", timeline.error());
  }
  auto report = StoreAndComplete(d_, *timeline, "Failed to process timeline completion: ",
                                 "failed to process timeline completion");
  // The error is already wrapped by StoreAndComplete and is passed on unchanged. The success line
  // is logged only after a full success.
  if (!report) return report;
  Log(LogLevel::Info, "Successfully generated and saved timeline");
  return report;
}

Result<EditOutcome> AITimelineEditing::EditTimeline(const std::string& request) {
  auto* chat = dynamic_cast<domain::services::TimelineChat*>(d_.timelineChat.get());
  if (!chat) return Fail("claude chat service is not of expected type");
  domain::services::EditTrace trace;
  // The chat fills the trace with what the model changed, and it is returned with the completion
  // report.
  auto timeline = chat->EditTimeline(request, "editing", &trace);
  if (!timeline) {
    Log(LogLevel::Error, "Failed to edit timeline via Claude: " + timeline.error().Text());
    return FailWrap("failed to edit timeline", timeline.error());
  }
  auto report = ZELK_TRY(StoreAndComplete(d_, *timeline, "Failed to process text2speech events: ",
                                          "failed to process text2speech events"));
  Log(LogLevel::Info, "Successfully edited and saved timeline");
  return EditOutcome{std::move(trace), std::move(report)};
}

// Checks the current timeline afresh. With no codes every problem found is chosen. Codes that
// match no found problem leave the list empty, and Fix then fails with "there are no problems to
// fix".
Result<TimelineRepair> AITimelineRepair::FixProblems(const std::vector<std::string>& codes) {
  auto found = ZELK_TRY(checking_->CheckTimeline());
  std::vector<checks::TimelineProblem> chosen;
  for (const auto& problem : found) {
    if (codes.empty() || std::ranges::find(codes, problem.code) != codes.end())
      chosen.push_back(problem);
  }
  return Fix(chosen);
}

// A failed check is only logged. Warnings and other non-error problems are left for the user, and
// a timeline with no errors is left untouched.
void AITimelineRepair::Review(GenerationOutcome& outcome) {
  auto problems = checking_->CheckTimeline();
  if (!problems) {
    Log(LogLevel::Warning, "the new timeline could not be checked: " + problems.error().Text());
    return;
  }
  std::vector<checks::TimelineProblem> errors;
  for (const auto& problem : *problems) {
    if (problem.severity == "error") errors.push_back(problem);
  }
  if (errors.empty()) return;
  // Set before the repair, so that a failed repair still reports how many errors it was meant to
  // fix.
  outcome.reviewedErrors = static_cast<int64_t>(errors.size());
  Log(LogLevel::Info,
      "Reviewing the new timeline: " + std::to_string(outcome.reviewedErrors) + " error(s) to fix");
  auto repaired = Fix(errors);
  if (!repaired) {
    Log(LogLevel::Warning, "the review could not fix the new timeline: " + repaired.error().Text());
    outcome.reviewError = repaired.error().Text();
    return;
  }
  outcome.review = std::move(*repaired);
}

Result<TimelineRepair> AITimelineRepair::Fix(const std::vector<checks::TimelineProblem>& chosen) {
  auto* chat = dynamic_cast<domain::services::TimelineChat*>(d_.timelineChat.get());
  if (!chat) return Fail("timeline chat service is not of expected type");
  // An empty list is refused before the model is asked or any frame is rendered.
  if (chosen.empty()) return Fail("there are no problems to fix");

  // The request names each problem with its time, event and values; the
  // frame in its middle follows as a picture.
  std::string request =
      "The video made from this timeline has the problems below, found by checking its drawn "
      "frames and its mixed "
      "sound. Fix them with as few changes as possible and keep everything else as it is. Event "
      "numbers are "
      "indices into the timeline array.\n";
  std::vector<domain::external::ImagePart> images;
  // Problems seen at one instant share its frame: it is attached once.
  std::map<int64_t, std::string> attachedAt;
  for (size_t i = 0; i < chosen.size(); ++i) {
    const auto& problem = chosen[i];
    // Integer midpoint: for 1000 to 2001 ms it is 1500, since 3001 / 2 truncates.
    const int64_t middle = (problem.startMs + problem.endMs) / 2;
    const std::string number = std::to_string(i + 1);
    request += "\n" + number + ". [" + problem.severity + "] " + problem.code + " from " +
               domain::TimeFormat::FromMilliseconds(problem.startMs).String() + " to " +
               domain::TimeFormat::FromMilliseconds(problem.endMs).String() +
               (problem.event >= 0 ? ", event " + std::to_string(problem.event) : std::string()) +
               ": " + checks::DescribeProblem(problem);
    const checks::ProblemCode* kind = checks::FindProblemCode(problem.code);
    // Only problems noticed in a frame get a picture. Unknown codes and problems heard in the
    // sound go as text only.
    if (kind == nullptr || kind->noticed != checks::Noticed::InFrame) continue;
    if (const auto shown = attachedAt.find(middle); shown != attachedAt.end()) {
      request += " (the frame of problem " + shown->second + " shows it)";
      continue;
    }
    // The limit is checked after the shared-instant lookup. Once 8 frames are attached, a problem
    // at an instant already shown still names that frame, while any other goes as text.
    if (images.size() >= kMostFrames) continue;
    auto png = frames_->RenderScaledFrame(domain::TimeFormat::FromMilliseconds(middle).String(),
                                          kFrameWidth);
    // A failed render leaves the problem as text and does not record its instant, so a later
    // problem at the same midpoint tries the render again.
    if (!png) {
      Log(LogLevel::Warning, "no frame for problem " + number + ": " + png.error().Text());
      continue;
    }
    request += " (frame at " + domain::TimeFormat::FromMilliseconds(middle).String() + " attached)";
    attachedAt.emplace(middle, number);
    images.push_back({"Problem " + number + ", the frame at " +
                          domain::TimeFormat::FromMilliseconds(middle).String() + ":",
                      "image/png", Base64Encode(*png)});
  }
  Log(LogLevel::Info, "Asking the model to fix " + std::to_string(chosen.size()) +
                          " problem(s) with " + std::to_string(images.size()) + " frame(s)");
  domain::services::EditTrace trace;
  bool imagesSent = false;
  // The chat reports through imagesSent whether the pictures actually reached the model, and that
  // flag is returned in the repair.
  auto timeline = chat->EditTimeline(request, "editing", &trace, std::move(images), &imagesSent);
  if (!timeline) {
    Log(LogLevel::Error, "Failed to fix the timeline's problems: " + timeline.error().Text());
    return FailWrap("failed to fix the timeline's problems", timeline.error());
  }
  auto report = ZELK_TRY(StoreAndComplete(d_, *timeline, "Failed to process text2speech events: ",
                                          "failed to process text2speech events"));
  // A failure here fails the repair, even though the fixed timeline is already saved and
  // completed.
  auto left = ZELK_TRY(checking_->CheckTimeline());
  Log(LogLevel::Info, "The model's fix left " + std::to_string(left.size()) + " problem(s)");
  return TimelineRepair{EditOutcome{std::move(trace), std::move(report)}, imagesSent,
                        std::move(left)};
}

std::shared_ptr<AITimelineRepair> NewAITimelineRepair(AITimelineDependencies dependencies,
                                                      std::shared_ptr<TimelineChecking> checking,
                                                      std::shared_ptr<FramePreview> frames) {
  return std::make_shared<AITimelineRepair>(std::move(dependencies), std::move(checking),
                                            std::move(frames));
}

std::shared_ptr<AITimelineGeneration> NewAITimelineGeneration(AITimelineDependencies dependencies) {
  return std::make_shared<AITimelineGeneration>(std::move(dependencies));
}

std::shared_ptr<AITimelineEditing> NewAITimelineEditing(AITimelineDependencies dependencies) {
  return std::make_shared<AITimelineEditing>(std::move(dependencies));
}

}  // namespace zelk::usecase
