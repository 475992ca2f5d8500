#include "app/app.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/pass_through.h"
#include "backend/base/file.h"
#include "backend/base/json_parse.h"
#include "backend/base/log.h"
#include "backend/base/output_path.h"
#include "backend/base/paths.h"
#include "backend/di/setup.h"
#include "backend/domain/ports/client.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/services/usage_meter.h"
#include "backend/usecase/ai_timeline_use_cases.h"
#include "backend/usecase/app_settings_use_cases.h"
#include "backend/usecase/application_initialization.h"
#include "backend/usecase/document_update.h"
#include "backend/usecase/frame_preview.h"
#include "backend/usecase/project_creation.h"
#include "backend/usecase/project_get.h"
#include "backend/usecase/project_setting_get.h"
#include "backend/usecase/resource_addition.h"
#include "backend/usecase/resources_get.h"
#include "backend/usecase/thumbnails.h"
#include "backend/usecase/timeline_get.h"
#include "backend/usecase/timeline_history_use_cases.h"
#include "backend/usecase/video_rendering.h"
#include "backend/usecase/voices.h"
#include "backend/usecase/workspace_layout.h"

namespace zelk {

using namespace domain::models;

namespace {
std::string ErrText(const Error& error) { return error.Text(); }

std::shared_ptr<shell::ShellContext> ContextOf(std::mutex& mutex,
                                               const std::shared_ptr<shell::ShellContext>& ctx) {
  std::lock_guard lock(mutex);
  return ctx;
}
}  // namespace

App::App(std::shared_ptr<di::Scope> baseContainer) : baseContainer_(std::move(baseContainer)) {}

void App::startup(std::shared_ptr<shell::ShellContext> ctx) {
  {
    std::lock_guard lock(contextMutex_);
    ctx_ = ctx;
    appScope_ = di::SetupAppScope(baseContainer_);
  }
  maximizeWindowWithLogging("startup-immediate");
  std::thread([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    maximizeWindowWithLogging("startup-delayed");
  }).detach();
}

void App::domReady() { maximizeWindowWithLogging("domReady"); }

void App::maximizeWindowWithLogging(const std::string& label) {
  std::shared_ptr<shell::ShellContext> ctx;
  {
    std::lock_guard lock(contextMutex_);
    ctx = ctx_;
  }
  if (!ctx || !ctx->HasWindow()) return;
  auto maximised = ctx->MaximiseWindow();
  if (!maximised) {
    Log("ウィンドウ最大化でパニック発生 (" + label + "): " + maximised.error().Text());
    return;
  }
  Log("ウィンドウ最大化実行 (" + label + ")");
}

std::shared_ptr<di::Scope> App::AppScope() {
  std::lock_guard lock(contextMutex_);
  return appScope_;
}

App::SessionPair App::CurrentSession() {
  std::lock_guard lock(sessionMutex_);
  return SessionPair{sessionData_, sessionScope_};
}

Result<std::shared_ptr<di::Scope>> App::sessionScopeFor(SessionCheck check) {
  SessionPair pair = CurrentSession();
  if (check == SessionCheck::SessionAndScope && !pair.sessionData)
    return Fail(codes::SessionNone, "no active session");
  if (!pair.sessionScope) return Fail(codes::SessionNone, "session scope not initialized");
  return pair.sessionScope;
}

// ------------------------------------------------------------ initialization

Status App::InitializeApplication() {
  std::call_once(initOnce_, [this] {
    auto result = doInitializeApplication();
    if (!result) initError_ = result.error();
    initDone_ = true;
  });
  if (initError_) return Fail(*initError_);
  return Ok();
}

Status App::doInitializeApplication() {
  // Held until the session named by SESSION_ID is installed, so that calls
  // prompted by its events see it.
  std::lock_guard sessionLock(sessionMutex_);
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  auto initialization = scope->Resolve<usecase::ApplicationInitialization>();
  if (!initialization) {
    Log("Failed to get ApplicationInitialization from DI container: " +
        ErrText(initialization.error()));
    return FailWrap("failed to get ApplicationInitialization from DI container",
                    initialization.error());
  }
  const char* sessionId = std::getenv("SESSION_ID");
  auto opened = (*initialization)->InitializeApplication(sessionId ? sessionId : "");
  if (!opened) {
    Log("Application initialization failed: " + ErrText(opened.error()));
    return FailWrap("application initialization failed", opened.error());
  }
  if (*opened) {
    installSession(scope, sessionId);
    Log(std::string("Session scope initialized from environment variable: ") + sessionId);
  }
  Log("Application initialized successfully");
  return Ok();
}

// ------------------------------------------------------------ settings

Result<std::string> App::TestModelConnection(const AppSettingsData& settings) {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  auto tester = scope->Resolve<domain::external::ModelConnectionTester>();
  if (!tester) {
    Log("Failed to get ModelConnectionTester from DI container: " + ErrText(tester.error()));
    return Fail(tester.error());
  }
  auto tested = (*tester)->TestConnection(settings.claude);
  if (!tested) {
    Log("Model connection test failed: " + ErrText(tested.error()));
    return tested;
  }
  Log("Model connection test: " + *tested);
  return tested;
}

Result<std::vector<std::string>> App::ListModels(const AppSettingsData& settings) {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  auto tester = ZELK_TRY(scope->Resolve<domain::external::ModelConnectionTester>());
  auto models = tester->ListModels(settings.claude);
  if (!models) Log("Failed to list the models: " + ErrText(models.error()));
  return models;
}

// ------------------------------------------------------------ project

void App::installSession(const std::shared_ptr<di::Scope>& scope, const std::string& sessionId) {
  sessionData_ = SessionData{sessionId};
  sessionScope_ = di::SetupSessionScope(scope, *sessionData_);
  forgetTimelineHistory(sessionScope_);
}

void App::forgetTimelineHistory(const std::shared_ptr<di::Scope>& sessionScope) {
  // Nothing to undo right after opening: what came before belongs to an
  // earlier visit (or to the making of the project itself).
  auto history = sessionScope->Resolve<domain::services::TimelineHistory>();
  if (!history) {
    Log("WARNING: failed to get TimelineHistory from DI container: " + ErrText(history.error()));
    return;
  }
  if (auto reset = (*history)->Reset(); !reset) {
    Log("WARNING: failed to clear the timeline history: " + ErrText(reset.error()));
  }
}

Status App::createProject(const std::shared_ptr<di::Scope>& scope, const std::string& name) {
  auto useCase = scope->Resolve<usecase::ProjectCreation>();
  if (!useCase) {
    Log("Failed to get ProjectCreation from DI container: " + ErrText(useCase.error()));
    return Fail(useCase.error());
  }
  auto session = (*useCase)->CreateNewProject(name);
  if (!session) {
    Log("Project creation failed: " + ErrText(session.error()));
    return Fail(session.error());
  }
  installSession(scope, session->uuid);
  Log("New project created successfully with session UUID: " + session->uuid);
  return Ok();
}

Status App::CreateNewProject() {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  // Held from before the use case runs until the new pair is installed.
  std::lock_guard sessionLock(sessionMutex_);
  return createProject(scope, "");
}

Status App::CreateProject(const std::string& name) {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  std::lock_guard sessionLock(sessionMutex_);
  return createProject(scope, name);
}

Result<std::shared_ptr<usecase::ProjectLibrary>> App::projectLibrary() {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  auto library = scope->Resolve<usecase::ProjectLibrary>();
  if (!library) Log("Failed to get ProjectLibrary from DI container: " + ErrText(library.error()));
  return library;
}

namespace {
// Marks a long job as running for as long as it lives.
class Running {
 public:
  explicit Running(std::atomic<int>& count) : count_(count) { ++count_; }
  ~Running() { --count_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  std::atomic<int>& count_;
};
}  // namespace

App::Activity App::GetActivity() { return Activity{renderingJobs_.load(), aiJobs_.load()}; }

Result<std::vector<usecase::ProjectSummary>> App::ListProjects() {
  auto library = ZELK_TRY(projectLibrary());
  auto projects = library->ListProjects();
  if (!projects) {
    Log("Failed to list projects: " + ErrText(projects.error()));
    return projects;
  }
  if (auto current = CurrentSession().sessionData) {
    for (auto& project : *projects) project.open = project.id == current->uuid;
  }
  return projects;
}

Status App::OpenProject(const std::string& id) {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  // As at start: held until the pair is installed, so that calls prompted by
  // the session's events see it.
  std::lock_guard sessionLock(sessionMutex_);
  auto initialization = ZELK_TRY(scope->Resolve<usecase::ApplicationInitialization>());
  auto opened = initialization->OpenSession(id);
  if (!opened) {
    Log("Failed to open project " + id + ": " + ErrText(opened.error()));
    return Fail(opened.error());
  }
  if (!*opened) return Fail(codes::ProjectNotFound, "project not found: " + id, {{"id", id}});
  installSession(scope, id);
  Log("Project opened: " + id);
  return Ok();
}

Status App::CloseProject() {
  std::lock_guard sessionLock(sessionMutex_);
  sessionData_.reset();
  sessionScope_.reset();
  return Ok();
}

Status App::RenameProject(const std::string& id, const std::string& name) {
  auto library = ZELK_TRY(projectLibrary());
  ZELK_TRY(library->RenameProject(id, name));
  auto current = CurrentSession();
  if (current.sessionData && current.sessionData->uuid == id) {
    if (auto emitter = AppScope()->Resolve<domain::system::IEventEmitter>()) {
      (void)(*emitter)->EmitUpdateStateProject();
    }
  }
  return Ok();
}

Status App::DeleteProject(const std::string& id) {
  auto library = ZELK_TRY(projectLibrary());
  std::lock_guard sessionLock(sessionMutex_);
  if (sessionData_ && sessionData_->uuid == id) {
    // A job still writing into the folder would fail, or write it back.
    if (renderingJobs_ > 0 || aiJobs_ > 0) {
      return Fail(codes::ProjectBusy, "the project is busy: wait for its rendering or AI request",
                  {{"activity", renderingJobs_ > 0 ? "rendering" : "ai"}});
    }
    sessionData_.reset();
    sessionScope_.reset();
  }
  return library->DeleteProject(id);
}

Result<std::string> App::GetProjectThumbnail(const std::string& id) {
  auto library = ZELK_TRY(projectLibrary());
  ZELK_TRY(library->ProjectFolder(id));
  // The open project's own services, or a scope made for this one picture.
  auto current = CurrentSession();
  auto scope = current.sessionData && current.sessionData->uuid == id && current.sessionScope
                   ? current.sessionScope
                   : di::SetupSessionScope(AppScope(), SessionData{id});
  auto thumbnails = ZELK_TRY(scope->Resolve<usecase::Thumbnails>());
  return thumbnails->ProjectThumbnail();
}

namespace {

template <class T>
Result<T> Logged(Result<T> result, const char* failure) {
  if (!result) Log(std::string(failure) + ": " + result.error().Text());
  return result;
}

}  // namespace

// ------------------------------------------------------------ voices

Result<domain::services::CompletionReport> App::RevoiceSpeech() {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::SpeechRevoicing>(SessionCheck::SessionAndScope));
  Running running(aiJobs_);
  return Logged(useCase->RevoiceSpeech(), "Failed to voice the speech lines again");
}

// ------------------------------------------------------------ resources

Result<ResourcesData> App::AddResources(const std::vector<std::string>& paths) {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::ResourceAddition>(SessionCheck::SessionAndScope));
  auto added = useCase->AddResources(paths);
  forgetUploads(paths);
  if (!added) {
    Log("Failed to add resources: " + added.error().Text());
    return added;
  }
  Log("Successfully added " + std::to_string(added->resources.size()) + " resources");
  return added;
}

void App::forgetUploads(const std::vector<std::string>& paths) {
  std::string staging;
  {
    std::lock_guard lock(contextMutex_);
    staging = stagingFolder_;
  }
  if (staging.empty()) return;
  // An uploaded file is a copy for this one import: once the project holds
  // its own copy (or the import refused it), it goes.
  for (const std::string& path : paths) {
    const std::string clean = CleanPath(path);
    if (clean.rfind(staging + "/", 0) != 0) continue;
    std::error_code ignored;
    std::filesystem::remove(clean, ignored);
    const std::string folder = clean.substr(0, clean.rfind('/'));
    if (folder != staging) std::filesystem::remove(folder, ignored);  // only when empty
  }
}

Result<ResourcesData> App::RemoveResource(const std::string& id) {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::ResourceDeletion>(SessionCheck::SessionAndScope));
  auto removed = useCase->RemoveResource(id);
  if (!removed) {
    Log("Failed to remove resource " + id + ": " + removed.error().Text());
    return removed;
  }
  Log("Successfully removed resource " + id);
  return removed;
}

Status App::CreateImageAnimationResource(const std::string& name, const ImageAnimationData& data) {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::ImageAnimationCreation>(SessionCheck::SessionAndScope));
  auto created = useCase->CreateImageAnimationResource(name, data);
  if (!created) {
    Log("Failed to create image animation resource: " + created.error().Text());
    return created;
  }
  Log("Successfully created image animation resource: " + name);
  return Ok();
}

// ------------------------------------------------------------ AI requests

namespace {

// What a request used: the tokens counted while it ran, and the project's total.
void CountTokens(domain::services::UsageMeter& meter, const TokenUsage& before,
                 domain::services::CompletionReport& report) {
  const TokenUsage after = meter.Counted();
  report.used = {after.input - before.input, after.output - before.output};
  report.total = meter.Total();
  if (report.used.input != 0 || report.used.output != 0) meter.Announce();
}

}  // namespace

Result<usecase::GenerationOutcome> App::GenerateTimeline(const std::string& prompt) {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::AITimelineGeneration>(SessionCheck::SessionAndScope));
  Log("GenerateTimeline called with prompt: " + prompt);
  Running running(aiJobs_);
  const auto meter = sessionUseCase<domain::services::UsageMeter>(SessionCheck::SessionAndScope);
  const auto before = meter ? (*meter)->Counted() : TokenUsage{};
  auto generated = useCase->GenerateTimeline(prompt);
  if (!generated) {
    Log("Failed to generate timeline: " + generated.error().Text());
    return FailWrap("failed to generate timeline", generated.error());
  }
  Log("Successfully generated timeline");
  usecase::GenerationOutcome outcome{std::move(*generated)};
  review(outcome);
  if (meter) CountTokens(**meter, before, outcome.report);
  return outcome;
}

void App::review(usecase::GenerationOutcome& outcome) {
  auto settings = CallPassThrough(*this, kGetAppSettings);
  if (settings && !settings->reviewAfterGenerating.value_or(true)) return;
  auto checking = sessionUseCase<usecase::TimelineChecking>(SessionCheck::SessionAndScope);
  auto repair = sessionUseCase<usecase::AITimelineRepair>(SessionCheck::SessionAndScope);
  if (!checking || !repair) return;
  auto problems = (*checking)->CheckTimeline();
  if (!problems) {
    Log("WARNING: the new timeline could not be checked: " + problems.error().Text());
    return;
  }
  std::vector<checks::TimelineProblem> errors;
  for (const auto& problem : *problems) {
    if (problem.severity == "error") errors.push_back(problem);
  }
  if (errors.empty()) return;
  outcome.reviewedErrors = static_cast<int64_t>(errors.size());
  Log("Reviewing the new timeline: " + std::to_string(outcome.reviewedErrors) + " error(s) to fix");
  auto repaired = (*repair)->Fix(errors);
  if (!repaired) {
    Log("WARNING: the review could not fix the new timeline: " + repaired.error().Text());
    outcome.reviewError = repaired.error().Text();
    return;
  }
  outcome.review = std::move(*repaired);
}

Result<usecase::EditOutcome> App::EditTimeline(const std::string& prompt) {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::AITimelineEditing>(SessionCheck::SessionAndScope));
  Log("EditTimeline called with prompt: " + prompt);
  Running running(aiJobs_);
  const auto meter = sessionUseCase<domain::services::UsageMeter>(SessionCheck::SessionAndScope);
  const auto before = meter ? (*meter)->Counted() : TokenUsage{};
  auto edited = useCase->EditTimeline(prompt);
  if (!edited) {
    Log("Failed to edit timeline: " + edited.error().Text());
    return FailWrap("failed to edit timeline", edited.error());
  }
  Log("Successfully edited timeline");
  if (meter) CountTokens(**meter, before, edited->report);
  return edited;
}

Result<usecase::TimelineRepair> App::FixTimelineProblems(const std::vector<std::string>& codes) {
  auto useCase = sessionUseCase<usecase::AITimelineRepair>(SessionCheck::SessionAndScope);
  if (!useCase) return Fail(useCase.error());
  std::string listed;
  for (const std::string& code : codes) listed += (listed.empty() ? "" : ", ") + code;
  Log("FixTimelineProblems called for " + (listed.empty() ? std::string("every problem") : listed));
  Running running(aiJobs_);
  const auto meter = sessionUseCase<domain::services::UsageMeter>(SessionCheck::SessionAndScope);
  const auto before = meter ? (*meter)->Counted() : TokenUsage{};
  auto repaired = (*useCase)->FixProblems(codes);
  if (!repaired) {
    Log("Failed to fix the timeline's problems: " + repaired.error().Text());
    return FailWrap("failed to fix the timeline's problems", repaired.error());
  }
  if (meter) CountTokens(**meter, before, repaired->outcome.report);
  return repaired;
}

// ------------------------------------------------------------ rendering

Result<std::string> App::RenderFrame(const std::string& time) {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::FramePreview>(SessionCheck::SessionAndScope));
  Log("RenderFrame called with time: " + time);
  auto frame = useCase->RenderFrame(time);
  if (!frame) {
    Log("Failed to render frame preview: " + frame.error().Text());
    return FailWrap("failed to render frame preview", frame.error());
  }
  Log("Successfully rendered frame preview for time: " + time);
  return frame;
}

namespace {

// "00:00:03.250" → "00m03s250", for a file name.
std::string TimeInName(const std::string& time) {
  std::string digits;
  for (char c : time) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.size() < 7) return digits;
  return digits.substr(2, 2) + "m" + digits.substr(4, 2) + "s" + digits.substr(6);
}

// `path`, or the first of path-2, path-3, ... that no file has yet.
std::string FreePath(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return path;
  const std::filesystem::path base(path);
  for (int number = 2; number < 1000; ++number) {
    std::filesystem::path candidate = base;
    candidate.replace_filename(base.stem().string() + "-" + std::to_string(number) +
                               base.extension().string());
    if (!std::filesystem::exists(candidate, error)) return candidate.string();
  }
  return path;
}

}  // namespace

Result<std::string> App::SaveFrameAsPng(const std::string& time) {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::FramePreview>(SessionCheck::SessionAndScope));
  Log("SaveFrameAsPng called with time: " + time);
  auto png = useCase->RenderFullFrame(time);
  if (!png) {
    Log("Failed to save the frame: " + png.error().Text());
    return FailWrap("failed to save the frame", png.error());
  }
  auto video = ZELK_TRY(DefaultOutputPath());
  std::filesystem::path suggested(video);
  suggested.replace_filename(suggested.stem().string() + "-" + TimeInName(time) + ".png");
  std::string path = FreePath(suggested.string());
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (ctx && ctx->HasWindow()) {
    auto chosen = ctx->SaveFileDialog("フレームの保存先を選択してください",
                                      std::string(BaseName(path)), {{"PNG (*.png)", "*.png"}});
    if (!chosen) return Fail(chosen.error());
    if (chosen->empty()) return std::string();
    path = *chosen;
  }
  if (auto checked = CheckOutputPath(path); !checked)
    return FailWrap("failed to save the frame", checked.error());
  if (auto written = WriteFileAtomically(path, *png, UserFileMode()); !written) {
    Log("Failed to save the frame: " + written.error().Text());
    return FailWrap("failed to save the frame", written.error());
  }
  Log("Saved the frame at " + time + " to " + path);
  return path;
}

Result<std::vector<render::RenderingCost>> App::EstimateRendering() {
  auto settings = ZELK_TRY(CallPassThrough(*this, kGetProjectSetting));
  auto timeline = ZELK_TRY(CallPassThrough(*this, kGetTimeline));
  auto project = ZELK_TRY(CallPassThrough(*this, kGetProject));
  const domain::models::VideoConfig video =
      settings ? settings->video : domain::models::VideoConfig{};
  const int64_t frames = render::FrameCalculator::FrameCount(
      timeline ? render::FrameCalculator::VideoEndMilliseconds(*timeline) : 0, video.fps);
  return render::EstimateRenderingCosts(frames, video,
                                        project ? project->lastRendering : std::nullopt);
}

Result<usecase::TimelineCheck> App::CheckTimeline() {
  auto useCase = sessionUseCase<usecase::TimelineChecking>(SessionCheck::SessionAndScope);
  if (!useCase) return Fail(useCase.error());
  auto problems = (*useCase)->CheckTimeline();
  if (!problems) {
    Log("Failed to check the timeline: " + problems.error().Text());
    return FailWrap("failed to check the timeline", problems.error());
  }
  return usecase::TimelineCheck{std::move(*problems)};
}

Result<usecase::TimelineCheck> App::QuickFixProblem(const std::string& problem) {
  auto useCase = sessionUseCase<usecase::TimelineChecking>(SessionCheck::SessionAndScope);
  if (!useCase) return Fail(useCase.error());
  auto json = ZELK_TRY(ParseJson(problem));
  const auto text = [&](const char* name) {
    return json.contains(name) && json[name].is_string() ? json[name].get<std::string>()
                                                         : std::string();
  };
  auto start = domain::TimeFormat::NewTimeFormat(text("startTime"));
  auto end = domain::TimeFormat::NewTimeFormat(text("endTime"));
  if (!start || !end || !json.contains("event") || !json["event"].is_number_integer()) {
    return Fail("the problem needs its code, event, startTime and endTime");
  }
  const int64_t event = json["event"].get<int64_t>();
  Log("QuickFixProblem called: " + text("code") + " (event " + std::to_string(event) + ")");
  auto problems = (*useCase)->QuickFix({.code = text("code"),
                                        .severity = text("severity"),
                                        .startMs = start->ToMilliseconds(),
                                        .endMs = end->ToMilliseconds(),
                                        .event = event,
                                        .values = {}});
  if (!problems) {
    Log("Failed to fix the problem: " + problems.error().Text());
    return FailWrap("failed to fix the problem", problems.error());
  }
  return usecase::TimelineCheck{std::move(*problems)};
}

Status App::RenderVideo(const std::string& outputPath) {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::VideoRendering>(SessionCheck::SessionAndScope));
  Log("RenderVideo called with output path: " + outputPath);
  // Checked before any frame is drawn, so that a wrong place fails at once.
  if (auto checked = CheckOutputPath(outputPath); !checked) {
    Log("Failed to render video: " + checked.error().Text());
    return FailWrap("failed to render video", checked.error());
  }
  Running running(renderingJobs_);
  auto rendered = useCase->Execute(outputPath);
  if (!rendered) {
    Log("Failed to render video: " + rendered.error().Text());
    return FailWrap("failed to render video", rendered.error());
  }
  Log("Successfully rendered video to: " + outputPath);
  rememberRendering(outputPath, useCase->LastMeasure());
  return Ok();
}

void App::rememberRendering(const std::string& outputPath,
                            const std::optional<domain::models::RenderingMeasure>& measure) {
  // The next rendering of this project offers the same file, and its
  // estimates start from how this one went.
  auto project = CallPassThrough(*this, kGetProject);
  if (!project || !project->has_value()) return;
  if ((*project)->outputPath == outputPath && (!measure || (*project)->lastRendering == measure))
    return;
  (*project)->outputPath = outputPath;
  if (measure) (*project)->lastRendering = measure;
  if (auto stored = CallPassThrough(*this, kUpdateProject, **project); !stored) {
    Log("WARNING: failed to remember the output path: " + stored.error().Text());
  }
}

Result<bool> App::OutputFileExists(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  std::error_code error;
  return std::filesystem::is_regular_file(CleanPath(path), error);
}

Status App::CancelRendering() {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::VideoRendering>(SessionCheck::SessionAndScope));
  Log("CancelRendering called");
  useCase->Cancel();
  return Ok();
}

Result<usecase::PlaybackCopy> App::PreparePlayback() {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::PlaybackPreparation>(SessionCheck::SessionAndScope));
  Log("PreparePlayback called");
  auto copy = useCase->PreparePlayback();
  if (!copy) {
    Log("Failed to prepare playback: " + copy.error().Text());
    return FailWrap("failed to prepare playback", copy.error());
  }
  Log(std::string(copy->made ? "Made" : "Found") + " the playback copy " + copy->name);
  return copy;
}

Status App::CancelPlayback() {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::PlaybackPreparation>(SessionCheck::SessionAndScope));
  useCase->Cancel();
  return Ok();
}

Result<std::string> App::PlaybackFile(const std::string& name) {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::PlaybackPreparation>(SessionCheck::SessionAndScope));
  return useCase->PlaybackFile(name);
}

Result<std::string> App::DefaultOutputPath() {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::ProjectGet>(SessionCheck::SessionAndScope));
  auto project = useCase->GetProject();
  if (project && project->has_value() && !(*project)->outputPath.empty())
    return (*project)->outputPath;
  std::string name = "zelk-video";
  if (project && project->has_value()) {
    // "2024-05-01T10:20:30+09:00" names the video zelk-2024-05-01-1020.
    std::string created = (*project)->createdAt.Format();
    if (created.size() >= 16)
      name = "zelk-" + created.substr(0, 10) + "-" + created.substr(11, 2) + created.substr(14, 2);
  }
  return JoinPath(DefaultVideosFolder(), name + ".mp4");
}

Status App::OpenOutputFolder(const std::string& videoPath) {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  if (videoPath.empty() || videoPath.front() != '/') return Fail("not a full path: " + videoPath);
  std::string clean = CleanPath(videoPath);
  std::string folder = clean.substr(0, clean.rfind('/'));
  auto opened = ctx->OpenFolder(folder.empty() ? "/" : folder);
  if (!opened) Log("Failed to open folder " + folder + ": " + opened.error().Text());
  return opened;
}

// ------------------------------------------------------------ dialogs

Result<std::vector<std::string>> App::SelectResourceFiles() {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  const DialogTexts texts = dialogTexts();
  auto paths = ctx->OpenMultipleFilesDialog(texts.chooseResources, ResourceFilters(texts));
  if (!paths) {
    Log("Failed to open file dialog: " + paths.error().Text());
    return paths;
  }
  Log("Selected " + std::to_string(paths->size()) + " files from dialog");
  for (size_t i = 0; i < paths->size(); ++i) Log("  [" + std::to_string(i) + "] " + (*paths)[i]);
  return paths;
}

Result<std::string> App::SelectOutputPath() {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  const DialogTexts texts = dialogTexts();
  const std::string_view mp4[] = {".mp4"};
  auto path =
      ctx->SaveFileDialog(texts.chooseOutput, "output.mp4", {FilterFor(texts.mp4Files, mp4)});
  if (!path) {
    Log("Failed to open save file dialog: " + path.error().Text());
    return path;
  }
  if (path->empty()) {
    Log("No file selected");
    return std::string();
  }
  Log("Selected output path: " + *path);
  return path;
}

Result<std::string> App::SelectFFmpegExecutable() {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  const DialogTexts texts = dialogTexts();
  auto path = ctx->OpenFileDialog(
      texts.chooseFFmpeg, {{texts.executables.empty() ? "*" : texts.executables + " (*)", "*"}});
  if (!path) {
    Log("Failed to open file dialog for FFmpeg executable: " + path.error().Text());
    return path;
  }
  if (path->empty()) {
    Log("No FFmpeg executable file selected");
    return std::string();
  }
  std::error_code error;
  auto absolute = std::filesystem::absolute(*path, error);
  if (error) {
    Log("Failed to get absolute path for FFmpeg executable: " + error.message());
    return FailWrap("failed to get absolute path", Error(error.message()));
  }
  Log("Selected FFmpeg executable: " + absolute.string());
  return absolute.string();
}

// ------------------------------------------------------------ menu

Status App::HandleApplicationSettings() {
  if (!ContextOf(contextMutex_, ctx_)) return Fail("context not available");
  auto emitter = AppScope()->Resolve<domain::system::IEventEmitter>();
  if (!emitter) return FailWrap("failed to get EventEmitter from DI container", emitter.error());
  if (auto emitted = (*emitter)->EmitOpenApplicationSettingTab(); !emitted) {
    return FailWrap("failed to emit application settings tab event", emitted.error());
  }
  Log("Emitted application settings tab event");
  return Ok();
}

Status App::HandleProjectSettings() {
  if (!ContextOf(contextMutex_, ctx_)) return Fail("context not available");
  auto emitter = AppScope()->Resolve<domain::system::IEventEmitter>();
  if (!emitter) return FailWrap("failed to get EventEmitter from DI container", emitter.error());
  if (auto emitted = (*emitter)->EmitOpenProjectSettingTab(); !emitted) {
    return FailWrap("failed to emit project settings tab event", emitted.error());
  }
  Log("Emitted project settings tab event");
  return Ok();
}

Status App::HandleMenuCommand(const std::string& command) {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  auto emitter = scope->Resolve<domain::system::IEventEmitter>();
  if (!emitter) return FailWrap("failed to get EventEmitter from DI container", emitter.error());
  if (auto emitted = (*emitter)->EmitMenuCommand(command); !emitted) {
    return FailWrap("failed to emit menu command event", emitted.error());
  }
  return Ok();
}

Status App::SetWindowMenus(const std::string& menusJson) {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  return ctx->SetPageMenus(menusJson);
}

Status App::SetDialogTexts(const std::string& textsJson) {
  auto texts = ZELK_TRY(ParseDialogTexts(textsJson));
  std::lock_guard lock(contextMutex_);
  dialogTexts_ = std::move(texts);
  return Ok();
}

DialogTexts App::dialogTexts() {
  std::lock_guard lock(contextMutex_);
  return dialogTexts_;
}

std::string App::Greet(const std::string& name) { return "Hello " + name + ", It's show time!"; }

}  // namespace zelk
