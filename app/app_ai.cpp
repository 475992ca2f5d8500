/*
 * Generates, edits and repairs the current session's timeline with the model. Each operation
 * resolves its use case from the session scope, which requires an active session. It then holds
 * the project folder with holdProject("ai") and keeps a Running on aiJobs_ until it returns. It
 * reads the usage meter's count before the request and, after a success, fills the report with the
 * tokens used and the project's total. A generation is then reviewed by the repair use case unless
 * the settings or the caller turn review off.
 */
#include "app/app.h"

#include "app/app_support.h"
#include "app/pass_through.h"
#include "backend/base/log.h"
#include "backend/domain/services/usage_meter.h"
#include "backend/usecase/ai_timeline_use_cases.h"

namespace zelk {

using namespace domain::models;

// ------------------------------------------------------------ AI requests

namespace {

// What a request used: the tokens counted while it ran, and the project's total.
void CountTokens(domain::services::UsageMeter& meter, const TokenUsage& before,
                 domain::services::CompletionReport& report) {
  // The tokens used are the difference between two counts, for example before {100, 20} and after
  // {350, 80} give used {250, 60}; the meter announces only when something was used.
  const TokenUsage after = meter.Counted();
  report.used = {after.input - before.input, after.output - before.output};
  report.total = meter.Total();
  if (report.used.input != 0 || report.used.output != 0) meter.Announce();
}

}  // namespace

Result<usecase::GenerationOutcome> App::GenerateTimeline(const std::string& prompt) {
  return GenerateTimelineWithReview(prompt, Review::AsSettingsSay);
}

Result<usecase::GenerationOutcome> App::GenerateTimelineWithReview(const std::string& prompt,
                                                                   Review review) {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::AITimelineGeneration>(SessionCheck::SessionAndScope));
  Log(LogLevel::Info, "GenerateTimeline called with prompt: " + prompt);
  // The hold is taken after the use case resolves, so a missing session fails before the folder is
  // held; held and running are released on every return, failures included.
  auto held = ZELK_TRY(holdProject("ai"));
  Running running(aiJobs_);
  // Without a meter the request still runs and the report gets no token counts.
  const auto meter = sessionUseCase<domain::services::UsageMeter>(SessionCheck::SessionAndScope);
  const auto before = meter ? (*meter)->Counted() : TokenUsage{};
  auto generated = useCase->GenerateTimeline(prompt);
  if (!generated) {
    Log(LogLevel::Error, "Failed to generate timeline: " + generated.error().Text());
    return FailWrap("failed to generate timeline", generated.error());
  }
  Log(LogLevel::Info, "Successfully generated timeline");
  usecase::GenerationOutcome outcome{std::move(*generated)};
  // The review runs before the tokens are counted, so the review's own requests are included in
  // the tokens used.
  if (review == Review::AsSettingsSay) this->review(outcome);
  if (meter) CountTokens(**meter, before, outcome.report);
  return outcome;
}

void App::review(usecase::GenerationOutcome& outcome) {
  auto settings = CallPassThrough(*this, kGetAppSettings);
  // A failure to read the settings does not stop the review; an unset reviewAfterGenerating counts
  // as true.
  if (settings && !settings->reviewAfterGenerating.value_or(true)) return;
  // Without a repair use case the review is skipped silently and the generation stands.
  if (auto repair = sessionUseCase<usecase::AITimelineRepair>(SessionCheck::SessionAndScope)) {
    (*repair)->Review(outcome);
  }
}

Result<usecase::EditOutcome> App::EditTimeline(const std::string& prompt) {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::AITimelineEditing>(SessionCheck::SessionAndScope));
  Log(LogLevel::Info, "EditTimeline called with prompt: " + prompt);
  auto held = ZELK_TRY(holdProject("ai"));
  Running running(aiJobs_);
  const auto meter = sessionUseCase<domain::services::UsageMeter>(SessionCheck::SessionAndScope);
  const auto before = meter ? (*meter)->Counted() : TokenUsage{};
  auto edited = useCase->EditTimeline(prompt);
  if (!edited) {
    Log(LogLevel::Error, "Failed to edit timeline: " + edited.error().Text());
    return FailWrap("failed to edit timeline", edited.error());
  }
  Log(LogLevel::Info, "Successfully edited timeline");
  if (meter) CountTokens(**meter, before, edited->report);
  return edited;
}

Result<usecase::TimelineRepair> App::FixTimelineProblems(const std::vector<std::string>& codes) {
  auto useCase = sessionUseCase<usecase::AITimelineRepair>(SessionCheck::SessionAndScope);
  if (!useCase) return Fail(useCase.error());
  std::string listed;
  // The codes are joined with ", ", so {"a", "b"} logs "a, b"; an empty list logs "every problem".
  for (const std::string& code : codes) listed += (listed.empty() ? "" : ", ") + code;
  Log(LogLevel::Info,
      "FixTimelineProblems called for " + (listed.empty() ? std::string("every problem") : listed));
  auto held = ZELK_TRY(holdProject("ai"));
  Running running(aiJobs_);
  const auto meter = sessionUseCase<domain::services::UsageMeter>(SessionCheck::SessionAndScope);
  const auto before = meter ? (*meter)->Counted() : TokenUsage{};
  auto repaired = (*useCase)->FixProblems(codes);
  if (!repaired) {
    Log(LogLevel::Error, "Failed to fix the timeline's problems: " + repaired.error().Text());
    return FailWrap("failed to fix the timeline's problems", repaired.error());
  }
  // The repair's report sits inside its edit outcome.
  if (meter) CountTokens(**meter, before, repaired->outcome.report);
  return repaired;
}

}  // namespace zelk
