/*
 * At start the application makes its folders, removes what earlier runs left unfinished, writes
 * default settings when none exist, and announces the settings. It can then open a session named
 * at start. The sweep runs inside HoldDataFolder on the application folder and removes leftover
 * temporary files, partial output videos, and resource media that no resource record lists.
 * Opening a session checks its id and folder, loads its four documents, and emits an update for
 * the session and for each document that exists. The boolean result is true only when a session
 * was opened.
 */
#include "backend/usecase/application_initialization.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/leftovers.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/usecase/project_library.h"

namespace zelk::usecase {

// Returns false when no id is given, when the session folder does not exist, or when opening
// failed. Failures before the session step are returned as errors.
Result<bool> ApplicationInitialization::InitializeApplication(const std::string& sessionId) {
  ZELK_TRY_WRAP(ensureApplicationDirectories(), "failed to create application directories");
  // The sweep runs only after the folders have been made.
  if (auto application = userDataDirectoryProvider_->GetApplicationPath()) {
    HoldDataFolder(*application, [&] { sweepLeftovers(*application); });
  }
  auto settings = ZELK_TRY_WRAP(appSettingsRepository_->Load(), "failed to load app settings");
  // An empty optional means no settings file. Defaults are saved only then, so an existing file is
  // never overwritten here.
  if (!settings.has_value()) {
    ZELK_TRY_WRAP(appSettingsRepository_->Save(domain::models::DefaultAppSettings()),
                  "failed to save default app settings");
  }
  ZELK_TRY_WRAP(eventEmitter_->EmitUpdateStateAppSettings(),
                "failed to emit app settings update event");
  if (sessionId.empty()) return false;
  // A session named at start that cannot be opened is reported once; the
  // program starts on the start screen instead of failing for the whole run.
  auto opened = OpenSession(sessionId);
  if (!opened) {
    Log(LogLevel::Warning,
        "the session named by SESSION_ID was not opened: " + opened.error().Text());
    return false;
  }
  return opened;
}

Status ApplicationInitialization::ensureApplicationDirectories() {
  auto application = ZELK_TRY(userDataDirectoryProvider_->GetApplicationPath());
  ZELK_TRY_WRAP(MakeFolders(application), "failed to create application directory " + application);
  // Made readable by everyone by earlier versions: the user's media and
  // settings are theirs alone.
  ::chmod(application.c_str(), 0700);
  auto sessions = ZELK_TRY(userDataDirectoryProvider_->GetSessionsPath());
  ZELK_TRY_WRAP(MakeFolders(sessions), "failed to create sessions directory " + sessions);
  return Ok();
}

namespace {

// A stored resource file's name: the resource's id (a UUID) and its extension.
bool IsResourceFileName(std::string_view name) {
  // The 36-character UUID shape must be followed by a '.' at index 36.
  // "0123abcd-0000-1111-2222-333344445555.png" matches, in either letter case. A name without an
  // extension or with a non-hex digit does not match, and such a file is left alone.
  constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  if (name.size() <= kShape.size() || name[kShape.size()] != '.') return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    const char c = name[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (kShape[i] == '-' ? c != '-' : !hex) return false;
  }
  return true;
}

}  // namespace

void ApplicationInitialization::sweepLeftovers(const std::string& application) {
  // Temporary files of saves cut short: documents, history, preview copies.
  const int temporaries = SweepTemporaryFiles(application, 4);
  // Media files whose record was never written (a copy or a recording
  // killed before its resource was saved).
  int orphans = 0;
  int partials = 0;
  auto sessions = userDataDirectoryProvider_->GetSessionsPath();
  std::error_code error;
  // Without a sessions path the loop runs over an empty iterator. If the folder cannot be read,
  // the error form of the iterator also yields nothing, so no session is swept.
  for (const auto& session : sessions ? std::filesystem::directory_iterator(*sessions, error)
                                      : std::filesystem::directory_iterator()) {
    const std::string id = session.path().filename().string();
    std::error_code ignored;
    // Only plainly named real folders are visited. Symbolic links are skipped, so the sweep stays
    // inside the sessions folder.
    if (!IsPlainFolderName(id) || session.is_symlink(ignored) || !session.is_directory(ignored)) continue;
    const auto documents = sessionDocuments_->Open(domain::models::SessionData{id});
    // A rendering killed half way left its partial video beside the output.
    if (auto project = documents.project->Load(); project && project->has_value() && !(*project)->outputPath.empty()) {
      partials += SweepPartialOutputs((*project)->outputPath);
    }
    auto resources = documents.resources->Load();
    if (!resources) continue;  // unreadable: nothing is known to be unused
    // A file counts as listed only when some record's filePath equals "<kind>/<name>", e.g.
    // "audio/<id>.wav".
    std::set<std::string> listed;
    // When the session has no resources file, the list stays empty, and every file of the resource
    // shape in its media folders is removed.
    if (resources->has_value()) {
      for (const auto& resource : (*resources)->resources) {
        for (const std::string* path : {resource.image ? &resource.image->filePath : nullptr,
                                        resource.audio ? &resource.audio->filePath : nullptr,
                                        resource.video ? &resource.video->filePath : nullptr}) {
          if (path) listed.insert(*path);
        }
      }
    }
    for (const char* kind : {"images", "audio", "video"}) {
      // A missing media folder sets the ignored error and yields no entries.
      for (const auto& file : std::filesystem::directory_iterator(session.path() / "resources" / kind, ignored)) {
        const std::string name = file.path().filename().string();
        if (!file.is_regular_file(ignored) || file.is_symlink(ignored) || !IsResourceFileName(name) ||
            listed.contains(std::string(kind) + "/" + name)) {
          continue;
        }
        // Only files actually removed are counted. A failed removal is skipped silently.
        if (std::filesystem::remove(file.path(), ignored)) ++orphans;
      }
    }
  }
  // Logs only when something was removed.
  if (temporaries + orphans + partials > 0) {
    Log(LogLevel::Info,
        "removed what earlier runs left unfinished: " + std::to_string(temporaries) +
            " temporary files, " + std::to_string(orphans) + " media files no resource lists, " +
            std::to_string(partials) + " partial videos");
  }
}

// The id is checked as a plain folder name before any path is built from it. A missing folder
// gives false, not an error. A folder reached through links is refused.
Result<bool> ApplicationInitialization::OpenSession(const std::string& sessionId) {
  if (!IsPlainFolderName(sessionId)) {
    return Fail(codes::ProjectInvalidId, "invalid project id: " + sessionId, {{"id", sessionId}});
  }
  auto folder = ZELK_TRY_WRAP(userDataDirectoryProvider_->GetSessionPath(sessionId),
                              "failed to get user data path");
  if (IsNotExist(folder)) return false;
  if (auto plain = CheckNoLinks(folder); !plain) {
    return std::unexpected(WrapCoded(codes::ProjectLinked, "the project cannot be opened",
                                     plain.error(), {{"path", folder}}));
  }
  ZELK_TRY(loadSessionData(domain::models::SessionData{sessionId}));
  return true;
}

// All four documents are loaded before any event is emitted, so one that fails to load stops the
// opening before the page is told anything. The session event is always sent; each other event is
// sent only when its document exists.
Status ApplicationInitialization::loadSessionData(const domain::models::SessionData& session) {
  const auto documents = sessionDocuments_->Open(session);
  auto project = ZELK_TRY_WRAP(documents.project->Load(), "failed to load project data");
  auto resourcesData = ZELK_TRY_WRAP(documents.resources->Load(), "failed to load resources data");
  auto settingsData =
      ZELK_TRY_WRAP(documents.settings->Load(), "failed to load project settings data");
  auto timeline = ZELK_TRY_WRAP(documents.timeline->Load(), "failed to load timeline data");

  ZELK_TRY_WRAP(eventEmitter_->EmitUpdateStateSession(session),
                "failed to emit session update event");
  if (project.has_value()) {
    ZELK_TRY_WRAP(eventEmitter_->EmitUpdateStateProject(), "failed to emit project update event");
  }
  if (resourcesData.has_value()) {
    ZELK_TRY_WRAP(eventEmitter_->EmitUpdateStateResources(),
                  "failed to emit resources update event");
  }
  if (settingsData.has_value()) {
    ZELK_TRY_WRAP(eventEmitter_->EmitUpdateStateProjectSetting(),
                  "failed to emit project settings update event");
  }
  if (timeline.has_value()) {
    ZELK_TRY_WRAP(eventEmitter_->EmitUpdateStateTimeline(), "failed to emit timeline update event");
  }
  return Ok();
}

std::shared_ptr<ApplicationInitialization> NewApplicationInitialization(
    std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataDirectoryProvider,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository,
    std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> sessionDocuments) {
  return std::make_shared<ApplicationInitialization>(std::move(userDataDirectoryProvider), std::move(eventEmitter),
                                                     std::move(appSettingsRepository), std::move(sessionDocuments));
}

}  // namespace zelk::usecase
