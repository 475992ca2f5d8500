#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_texts.h"
#include "backend/base/error.h"
#include "backend/base/project_hold.h"
#include "backend/di/container.h"
#include "backend/domain/models/app_settings_data.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/domain/ports/voicevox_client.h"
#include "backend/domain/services/timeline_chat.h"
#include "backend/domain/services/timeline_completion_service.h"
#include "backend/domain/services/timeline_history.h"
#include "backend/render/caption_bounds.h"
#include "backend/render/render_quality.h"
#include "backend/usecase/ai_timeline_use_cases.h"
#include "backend/usecase/playback_preparation.h"
#include "backend/usecase/project_library.h"
#include "backend/usecase/timeline_checking.h"
#include "backend/usecase/timeline_export.h"
#include "backend/usecase/video_rendering.h"
#include "shell/shell_context.h"

namespace zelk {

// The application object: the operations of the page that hold logic of their
// own (the session's state, long jobs, dialogs, logging that carries the
// arguments). Each checks the state, resolves its use case from the
// application or session scope, calls it, logs the outcome and returns the
// result. The operations that only pass a call through to one use case are
// bound from their descriptions in pass_through.h.
class App {
 public:
  explicit App(std::shared_ptr<di::Scope> baseContainer);

  // Shell hooks.
  void startup(std::shared_ptr<shell::ShellContext> ctx);
  void domReady();
  // The page asks for the window to be maximised.
  void MaximiseFromPage() { maximizeWindowWithLogging("page"); }
  // Where the bridge stores uploads; a file imported from there is removed
  // once the import is done.
  void SetStagingFolder(const std::string& folder) {
    std::lock_guard lock(contextMutex_);
    stagingFolder_ = folder;
  }

  Status InitializeApplication();
  // Tries the model settings of the form (not yet saved) with one tiny request:
  // "connected: MODEL", or the reason.
  Result<std::string> TestModelConnection(const domain::models::AppSettingsData& settings);
  // The Messages API address ANTHROPIC_BASE_URL sets for this run (it
  // outranks the stored one), or "" when it is not set.
  Result<std::string> ModelAddressFromEnvironment();
  // Lists the speech engine's voices at the address of `settings` (saved or
  // not) and has it voice one short sentence.
  Result<std::vector<domain::external::Voice>> TestSpeechConnection(
      const domain::models::AppSettingsData& settings);
  // The models the server of the form's settings offers, for the model field.
  // Voices one short sentence with the speech server of the form; answers
  // the voices it lists (empty when it lists none).
  Result<std::vector<std::string>> TestSpeechServer(const domain::models::AppSettingsData& settings);
  Result<std::vector<std::string>> ListModels(const domain::models::AppSettingsData& settings);
  Status CreateNewProject();

  // The projects of the data folder and their operations. Opening one is the
  // same path as SESSION_ID at start; deleting moves it to the trash.
  Result<std::vector<usecase::ProjectSummary>> ListProjects();
  Status CreateProject(const std::string& name);
  Status OpenProject(const std::string& id);
  // Leaves the open project (the start screen shows the list again).
  Status CloseProject();
  Status RenameProject(const std::string& id, const std::string& name);
  Status DeleteProject(const std::string& id);
  // Small pictures for lists, PNG in base64 (empty when there is nothing to show).
  Result<std::string> GetProjectThumbnail(const std::string& id);

  // The long jobs under way, so that the page can ask before switching projects.
  struct Activity {
    int rendering = 0;
    int ai = 0;
  };
  Activity GetActivity();
  Result<std::vector<std::string>> SelectResourceFiles();
  Result<domain::models::ResourcesData> AddResources(const std::vector<std::string>& paths);
  Result<domain::models::ResourcesData> RemoveResource(const std::string& id);
  Status CreateImageAnimationResource(const std::string& name,
                                      const domain::models::ImageAnimationData& data);
  // Generation answers what the completion could not do (unvoiced lines, a
  // failed re-timing); editing answers that and what the model changed.
  // Generates a timeline, then (unless turned off) has the model fix the
  // errors its checks find, once.
  Result<usecase::GenerationOutcome> GenerateTimeline(const std::string& prompt);
  // Whether a generation is reviewed: as the application settings say, or
  // not at all (the command line's --no-review).
  enum class Review { AsSettingsSay, Skip };
  Result<usecase::GenerationOutcome> GenerateTimelineWithReview(const std::string& prompt,
                                                                Review review);
  Result<usecase::EditOutcome> EditTimeline(const std::string& prompt);
  // Has the model mend the timeline's problems of these codes (all when
  // empty), shown their frames; answers the edit and the problems left.
  Result<usecase::TimelineRepair> FixTimelineProblems(const std::vector<std::string>& codes);
  Result<std::string> RenderFrame(const std::string& time);
  // Writes the frame at `time` at the project's full size as a PNG (a cover
  // picture) and answers where: in the window, where the user chooses (empty
  // when they cancel); in the browser, beside the video with a name of its own.
  Result<std::string> SaveFrameAsPng(const std::string& time);
  // What rendering the video costs in each quality preset (time and size).
  Result<std::vector<render::RenderingCost>> EstimateRendering();
  // Everything a viewer would notice about the current timeline: captions off
  // the frame or over each other, black stretches, speech drowned by music.
  Result<usecase::TimelineCheck> CheckTimeline();
  // Mends one problem found by CheckTimeline where the mend is certain (one
  // step of the timeline's history) and answers the problems left.
  // `problem` is one of its answer's problems, as the page holds it.
  Result<usecase::TimelineCheck> QuickFixProblem(const std::string& problem);
  Result<usecase::TimelineCheck> FitTimelineToFormat();
  Result<std::string> SelectOutputPath();
  // Writes the timeline for another editor ("mlt" or "otio") at `path`, its
  // media copied ("copy", also when empty) or linked ("link") into a folder
  // beside it, and answers what was written and what was not carried over.
  Result<usecase::ExportReport> ExportTimeline(const std::string& format, const std::string& path,
                                               const std::string& media);
  // Where an export goes unless the user picks another place: beside the
  // project's video, with the format's extension.
  Result<std::string> DefaultExportPath(const std::string& format);
  // The save dialog for an export; empty when the user cancels.
  Result<std::string> SelectExportPath(const std::string& format);
  Status RenderVideo(const std::string& outputPath);
  // Stops the running rendering of the current session, if any; the
  // rendering then answers "rendering cancelled".
  Status CancelRendering();
  // Makes (or finds) the playback copy of the current session's video and
  // answers where the page can fetch it.
  Result<usecase::PlaybackCopy> PreparePlayback();
  Status CancelPlayback();
  // The file of one of the current session's playback copies, for the bridge.
  Result<std::string> PlaybackFile(const std::string& name);
  // Whether a file is already there (the page asks before replacing it).
  Result<bool> OutputFileExists(const std::string& path);
  // Where the session's video goes unless the user picks another place: where
  // it was last rendered to, else the videos folder and a file name from the
  // project. Creates nothing.
  Result<std::string> DefaultOutputPath();
  // Shows the folder of a rendered video in the desktop's file manager.
  Status OpenOutputFolder(const std::string& videoPath);
  Result<std::string> SelectFFmpegExecutable();
  // Voices again the lines whose label has a new voice.
  Result<domain::services::CompletionReport> RevoiceSpeech();
  Result<domain::services::CompletionReport> VoiceTimeline();
  Status HandleApplicationSettings();
  Status HandleProjectSettings();
  // A command of the menus that the page supplies, chosen in the window's
  // menu: handed to the page, which carries it out.
  Status HandleMenuCommand(const std::string& command);
  // The page's menus (their labels, check marks and states) for the window's
  // menu bar; nothing to do without a window.
  Status SetWindowMenus(const std::string& menusJson);
  // The texts of the window's file dialogs in the interface language, from
  // the page's dictionaries.
  Status SetDialogTexts(const std::string& textsJson);
  std::string Greet(const std::string& name);
  // Opens the demo project made before, or makes it (named `name`) when there
  // is none; the demo holds generated pictures, an animation, captions and music.
  Status OpenDemoProject(const std::string& name);
  // Makes a fresh demo project named `name` and makes it current.
  Status CreateDemoProject(const std::string& name);

  // The current session and its scope, copied as one pair.
  struct SessionPair {
    std::optional<domain::models::SessionData> sessionData;
    std::shared_ptr<di::Scope> sessionScope;
  };
  SessionPair CurrentSession();
  std::shared_ptr<di::Scope> AppScope();
  std::shared_ptr<di::Scope> BaseContainer() const { return baseContainer_; }

 private:
  friend class PassThroughAccess;
  enum class SessionCheck { ScopeOnly, SessionAndScope };
  Result<std::shared_ptr<di::Scope>> sessionScopeFor(SessionCheck check);
  // A use case of the current session's scope.
  template <class UseCase>
  Result<std::shared_ptr<UseCase>> sessionUseCase(SessionCheck check);
  Status doInitializeApplication();
  // Creates a project and makes it current; the caller holds sessionMutex_.
  Status createProject(const std::shared_ptr<di::Scope>& scope, const std::string& name);
  // Makes the session of that folder current; the caller holds sessionMutex_.
  void installSession(const std::shared_ptr<di::Scope>& scope, const std::string& sessionId);
  // Empties the undo and redo history of a session that has just been opened or made.
  static void forgetTimelineHistory(const std::shared_ptr<di::Scope>& sessionScope);
  Result<std::shared_ptr<usecase::ProjectLibrary>> projectLibrary();
  void maximizeWindowWithLogging(const std::string& label);
  void forgetUploads(const std::vector<std::string>& paths);
  void rememberRendering(const std::string& outputPath,
                         const std::optional<domain::models::RenderingMeasure>& measure);
  DialogTexts dialogTexts();
  // The review after a generation (see GenerateTimeline).
  void review(usecase::GenerationOutcome& outcome);
  // Holds the current session's folder against another process's job for as
  // long as one of this process's long jobs runs (project.busy when a
  // command line job has it).
  Result<std::unique_ptr<ProjectHold>> holdProject(std::string_view activity);

  std::mutex contextMutex_;
  std::string stagingFolder_;  // under contextMutex_
  DialogTexts dialogTexts_;    // under contextMutex_
  std::shared_ptr<shell::ShellContext> ctx_;
  std::shared_ptr<di::Scope> baseContainer_;
  std::shared_ptr<di::Scope> appScope_;

  // Guards the pair (sessionData_, sessionScope_). Creating or opening a
  // session holds it until the new pair is installed, so that calls prompted
  // by that session's events see it.
  std::mutex sessionMutex_;
  std::optional<domain::models::SessionData> sessionData_;
  std::shared_ptr<di::Scope> sessionScope_;

  // Counts of the long jobs running now (GetActivity).
  std::atomic<int> renderingJobs_{0};
  std::atomic<int> aiJobs_{0};

  std::once_flag initOnce_;
  std::optional<Error> initError_;
  bool initDone_ = false;
};

}  // namespace zelk

namespace zelk {
// `zelk --render <session-id> <output>`: renders a session of the data folder
// without a window. Returns the process exit status.
// Renders a session of the data folder to `output` (relative paths are taken
// from the working folder), showing progress; Ctrl+C cancels.
// Prints the problems of a session's timeline, one a line; answers 1 when
// errors remain, 0 when none, 2 when the timeline could not be checked.
int CheckFromCommandLine(App& app, const std::string& sessionId);
int RenderFromCommandLine(App& app, const std::string& sessionId, const std::string& output,
                          const usecase::RenderOptions& options);
// `zelk --demo [output]`: creates the demo project in the data folder and
// renders it. Returns the process exit status.
int RenderDemoFromCommandLine(App& app, const std::string& output);
// `zelk --export mlt|otio <session-id> <path> [--link-media]`: exports a
// session's timeline for another editor and prints what was not carried over.
int ExportFromCommandLine(App& app, const std::string& format, const std::string& sessionId,
                          const std::string& path, bool linkMedia);
}  // namespace zelk
