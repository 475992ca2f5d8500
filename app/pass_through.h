#pragma once

// The bound methods that only pass a call through: resolve one use case from
// the application scope or the current session's scope, call one of its
// operations, log the outcome and answer. Each is described once, as a
// constant below; the method table binds it and App's own methods call it
// through the same description, so the page's answer and the log lines are
// the same either way.
//
//   {"GetProject", BindPassThrough(app, kGetProject)}
//   auto project = ZELK_TRY(CallPassThrough(*this, kGetProject));

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "app/app.h"
#include "app/bind.h"
#include "backend/base/error.h"
#include "backend/base/log.h"
#include "backend/usecase/app_settings_use_cases.h"
#include "backend/usecase/frame_preview.h"
#include "backend/usecase/project_get.h"
#include "backend/usecase/project_library.h"
#include "backend/usecase/project_setting_get.h"
#include "backend/usecase/document_update.h"
#include "backend/usecase/resources_get.h"
#include "backend/usecase/thumbnails.h"
#include "backend/usecase/timeline_get.h"
#include "backend/usecase/timeline_history_use_cases.h"
#include "backend/usecase/voices.h"
#include "backend/usecase/workspace_layout.h"

namespace zelk {

// Resolves a use case from a scope, logging a failure with its message.
template <class UseCase>
Result<std::shared_ptr<UseCase>> ResolveLogged(const std::shared_ptr<di::Scope>& scope) {
  auto useCase = scope->Resolve<UseCase>();
  if (!useCase)
    Log(LogLevel::Error, "Failed to get a use case from DI container: " + useCase.error().Text());
  return useCase;
}

template <class UseCase>
Result<std::shared_ptr<UseCase>> App::sessionUseCase(SessionCheck check) {
  auto scope = ZELK_TRY(sessionScopeFor(check));
  return ResolveLogged<UseCase>(scope);
}

// Where a pass-through finds its use case.
enum class UseCaseScope {
  Application,
  SessionScope,  // the current session's scope, also before its documents exist
  Session,       // a current session and its scope
};

// How one operation of a use case is passed through: where the use case is,
// the head of the line that logs a failure ("Failed to get project" logs
// "Failed to get project: <error>"; none when null), and the line that logs a
// success, if any.
template <auto Operation>
struct PassThrough {
  UseCaseScope scope;
  const char* failure;
  const char* success = nullptr;
};

namespace pass_through {

template <class Operation>
struct Traits;
template <class UseCase, class R, class... A>
struct Traits<R (UseCase::*)(A...)> {
  using Case = UseCase;
  using Answer = R;
  // Binds `call`, which takes the operation's arguments, with their kinds.
  template <class F>
  static shell::BoundMethod Bind(F call) {
    return binding::BindCall<std::decay_t<A>...>(std::move(call), std::index_sequence_for<A...>{});
  }
};

}  // namespace pass_through

// App's side of the pass-throughs: the scopes they resolve from.
class PassThroughAccess {
 public:
  template <class UseCase>
  static Result<std::shared_ptr<UseCase>> Resolve(App& app, UseCaseScope where) {
    if (where == UseCaseScope::Application) {
      auto scope = app.AppScope();
      if (!scope) return Fail("context not available");
      return ResolveLogged<UseCase>(scope);
    }
    return app.sessionUseCase<UseCase>(where == UseCaseScope::Session ? App::SessionCheck::SessionAndScope
                                                                      : App::SessionCheck::ScopeOnly);
  }
};

// Calls the operation for App, as the page's call would.
template <auto Operation, class... Given>
typename pass_through::Traits<decltype(Operation)>::Answer CallPassThrough(App& app, const PassThrough<Operation>& pass,
                                                                           Given&&... arguments) {
  using Case = typename pass_through::Traits<decltype(Operation)>::Case;
  auto useCase = ZELK_TRY(PassThroughAccess::Resolve<Case>(app, pass.scope));
  auto answer = ((*useCase).*Operation)(std::forward<Given>(arguments)...);
  if (!answer) {
    if (pass.failure)
      Log(LogLevel::Error, std::string(pass.failure) + ": " + answer.error().Text());
  } else if (pass.success) {
    Log(LogLevel::Info, pass.success);
  }
  return answer;
}

// The operation as a bound method: its arguments and answer are the operation's.
template <auto Operation>
shell::BoundMethod BindPassThrough(App& app, PassThrough<Operation> pass) {
  return pass_through::Traits<decltype(Operation)>::Bind(
      [&app, pass](const auto&... arguments) { return CallPassThrough(app, pass, arguments...); });
}

// The documents of the session.
inline constexpr PassThrough<&usecase::ProjectGet::GetProject> kGetProject{UseCaseScope::SessionScope,
                                                                            "Failed to get project"};
inline constexpr PassThrough<&usecase::ProjectUpdate::Update> kUpdateProject{
    UseCaseScope::SessionScope, "Failed to update project", "Successfully updated project"};
inline constexpr PassThrough<&usecase::ProjectSettingGet::GetProjectSetting> kGetProjectSetting{
    UseCaseScope::SessionScope, "Failed to get project setting"};
inline constexpr PassThrough<&usecase::ProjectSettingUpdate::Update> kUpdateProjectSetting{
    UseCaseScope::SessionScope, "Failed to update project setting", "Successfully updated project setting"};
inline constexpr PassThrough<&usecase::ResourcesGet::GetResources> kGetResources{UseCaseScope::SessionScope,
                                                                                  "Failed to get resources"};
inline constexpr PassThrough<&usecase::ResourcesUpdate::Update> kUpdateResources{
    UseCaseScope::SessionScope, "Failed to update resources", "Successfully updated resources"};
inline constexpr PassThrough<&usecase::TimelineGet::GetTimeline> kGetTimeline{UseCaseScope::SessionScope,
                                                                               "Failed to get timeline"};
inline constexpr PassThrough<&usecase::TimelineUpdate::Update> kUpdateTimeline{
    UseCaseScope::SessionScope, "Failed to update timeline", "Successfully updated timeline"};

// The timeline's history, the workspace and the thumbnails of resources.
inline constexpr PassThrough<&usecase::TimelineHistoryStep::Undo> kUndoTimeline{UseCaseScope::SessionScope,
                                                                                 "Failed to undo the timeline change"};
inline constexpr PassThrough<&usecase::TimelineHistoryStep::Redo> kRedoTimeline{UseCaseScope::SessionScope,
                                                                                 "Failed to redo the timeline change"};
inline constexpr PassThrough<&usecase::TimelineHistoryStep::GetTimelineHistory> kGetTimelineHistory{
    UseCaseScope::SessionScope, "Failed to get the timeline history"};
inline constexpr PassThrough<&usecase::WorkspaceLayout::GetWorkspaceLayout> kGetWorkspaceLayout{
    UseCaseScope::SessionScope, "Failed to read the workspace layout"};
inline constexpr PassThrough<&usecase::WorkspaceLayout::SaveWorkspaceLayout> kSaveWorkspaceLayout{
    UseCaseScope::SessionScope, "Failed to save the workspace layout"};
inline constexpr PassThrough<&usecase::Thumbnails::ResourceThumbnail> kGetResourceThumbnail{
    UseCaseScope::SessionScope, "Failed to draw a resource thumbnail"};
// The preview's frame with the safe area of the platforms drawn over it, and
// the captions whose lines run off the frame.
inline constexpr PassThrough<&usecase::FramePreview::RenderFrame> kRenderFrameWithSafeArea{
    UseCaseScope::Session, "Failed to render frame preview"};
inline constexpr PassThrough<&usecase::FramePreview::CaptionsOutsideFrame> kCheckCaptions{
    UseCaseScope::Session, "Failed to check the captions"};

// The application's settings, the speech engine's voices and the trash.
inline constexpr PassThrough<&usecase::AppSettingsGet::GetAppSettings> kGetAppSettings{UseCaseScope::Application,
                                                                                        "Failed to get app settings"};
inline constexpr PassThrough<&usecase::AppSettingsUpdate::UpdateAppSettings> kUpdateAppSettings{
    UseCaseScope::Application, "Failed to update app settings", "Successfully updated app settings"};
inline constexpr PassThrough<&usecase::VoiceCatalog::GetVoices> kGetVoices{
    UseCaseScope::Application, "Failed to get the speech engine's voices"};
inline constexpr PassThrough<&usecase::VoiceCatalog::GetSpeechServerVoices> kGetSpeechServerVoices{
    UseCaseScope::Application, "Failed to get the speech server's voices"};
inline constexpr PassThrough<&usecase::VoiceCatalog::GetBuiltinVoices> kGetBuiltinVoices{
    UseCaseScope::Application, "Failed to list the built-in voices"};
inline constexpr PassThrough<&usecase::VoiceCatalog::PreviewVoice> kPreviewVoice{UseCaseScope::Application,
                                                                                  "Failed to voice a sample"};
inline constexpr PassThrough<&usecase::ProjectLibrary::ListTrash> kListTrash{UseCaseScope::Application,
                                                                              "Failed to list deleted projects"};
inline constexpr PassThrough<&usecase::ProjectLibrary::DuplicateProject> kDuplicateProject{UseCaseScope::Application,
                                                                                            nullptr};
inline constexpr PassThrough<&usecase::ProjectLibrary::RestoreProject> kRestoreProject{UseCaseScope::Application,
                                                                                        nullptr};
inline constexpr PassThrough<&usecase::ProjectLibrary::EmptyTrash> kEmptyTrash{UseCaseScope::Application, nullptr};

}  // namespace zelk
