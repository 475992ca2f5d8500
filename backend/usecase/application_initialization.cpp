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

Result<bool> ApplicationInitialization::InitializeApplication(const std::string& sessionId) {
  if (auto folders = ensureApplicationDirectories(); !folders) {
    return FailWrap("failed to create application directories", folders.error());
  }
  if (auto application = userDataDirectoryProvider_->GetApplicationPath()) {
    HoldDataFolder(*application, [&] { sweepLeftovers(*application); });
  }
  auto settings = appSettingsRepository_->Load();
  if (!settings) return FailWrap("failed to load app settings", settings.error());
  if (!settings->has_value()) {
    if (auto saved = appSettingsRepository_->Save(domain::models::DefaultAppSettings()); !saved) {
      return FailWrap("failed to save default app settings", saved.error());
    }
  }
  if (auto emitted = eventEmitter_->EmitUpdateStateAppSettings(); !emitted) {
    return FailWrap("failed to emit app settings update event", emitted.error());
  }
  if (sessionId.empty()) return false;
  // A session named at start that cannot be opened is reported once; the
  // program starts on the start screen instead of failing for the whole run.
  auto opened = OpenSession(sessionId);
  if (!opened) {
    Log("WARNING: the session named by SESSION_ID was not opened: " + opened.error().Text());
    return false;
  }
  return opened;
}

Status ApplicationInitialization::ensureApplicationDirectories() {
  auto application = userDataDirectoryProvider_->GetApplicationPath();
  if (!application) return Fail(application.error());
  if (auto made = MakeFolders(*application); !made) {
    return FailWrap("failed to create application directory " + *application, made.error());
  }
  // Made readable by everyone by earlier versions: the user's media and
  // settings are theirs alone.
  ::chmod(application->c_str(), 0700);
  auto sessions = userDataDirectoryProvider_->GetSessionsPath();
  if (!sessions) return Fail(sessions.error());
  if (auto made = MakeFolders(*sessions); !made) {
    return FailWrap("failed to create sessions directory " + *sessions, made.error());
  }
  return Ok();
}

namespace {

// A stored resource file's name: the resource's id (a UUID) and its extension.
bool IsResourceFileName(std::string_view name) {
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
  for (const auto& session : sessions ? std::filesystem::directory_iterator(*sessions, error)
                                      : std::filesystem::directory_iterator()) {
    const std::string id = session.path().filename().string();
    std::error_code ignored;
    if (!IsPlainFolderName(id) || session.is_symlink(ignored) || !session.is_directory(ignored)) continue;
    const auto documents = sessionDocuments_->Open(domain::models::SessionData{id});
    // A rendering killed half way left its partial video beside the output.
    if (auto project = documents.project->Load(); project && project->has_value() && !(*project)->outputPath.empty()) {
      partials += SweepPartialOutputs((*project)->outputPath);
    }
    auto resources = documents.resources->Load();
    if (!resources) continue;  // unreadable: nothing is known to be unused
    std::set<std::string> listed;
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
      for (const auto& file : std::filesystem::directory_iterator(session.path() / "resources" / kind, ignored)) {
        const std::string name = file.path().filename().string();
        if (!file.is_regular_file(ignored) || file.is_symlink(ignored) || !IsResourceFileName(name) ||
            listed.contains(std::string(kind) + "/" + name)) {
          continue;
        }
        if (std::filesystem::remove(file.path(), ignored)) ++orphans;
      }
    }
  }
  if (temporaries + orphans + partials > 0) {
    Log("INFO: removed what earlier runs left unfinished: " + std::to_string(temporaries) + " temporary files, " +
        std::to_string(orphans) + " media files no resource lists, " + std::to_string(partials) +
        " partial videos");
  }
}

Result<bool> ApplicationInitialization::OpenSession(const std::string& sessionId) {
  if (!IsPlainFolderName(sessionId)) {
    return Fail(codes::ProjectInvalidId, "invalid project id: " + sessionId, {{"id", sessionId}});
  }
  auto folder = userDataDirectoryProvider_->GetSessionPath(sessionId);
  if (!folder) return FailWrap("failed to get user data path", folder.error());
  if (IsNotExist(*folder)) return false;
  if (auto plain = CheckNoLinks(*folder); !plain) {
    return std::unexpected(WrapCoded(codes::ProjectLinked, "the project cannot be opened", plain.error(),
                                     {{"path", *folder}}));
  }
  ZELK_TRY(loadSessionData(domain::models::SessionData{sessionId}));
  return true;
}

Status ApplicationInitialization::loadSessionData(const domain::models::SessionData& session) {
  const auto documents = sessionDocuments_->Open(session);
  auto project = documents.project->Load();
  if (!project) return FailWrap("failed to load project data", project.error());
  auto resourcesData = documents.resources->Load();
  if (!resourcesData) return FailWrap("failed to load resources data", resourcesData.error());
  auto settingsData = documents.settings->Load();
  if (!settingsData) return FailWrap("failed to load project settings data", settingsData.error());
  auto timeline = documents.timeline->Load();
  if (!timeline) return FailWrap("failed to load timeline data", timeline.error());

  if (auto emitted = eventEmitter_->EmitUpdateStateSession(session); !emitted) {
    return FailWrap("failed to emit session update event", emitted.error());
  }
  if (project->has_value()) {
    if (auto emitted = eventEmitter_->EmitUpdateStateProject(); !emitted) {
      return FailWrap("failed to emit project update event", emitted.error());
    }
  }
  if (resourcesData->has_value()) {
    if (auto emitted = eventEmitter_->EmitUpdateStateResources(); !emitted) {
      return FailWrap("failed to emit resources update event", emitted.error());
    }
  }
  if (settingsData->has_value()) {
    if (auto emitted = eventEmitter_->EmitUpdateStateProjectSetting(); !emitted) {
      return FailWrap("failed to emit project settings update event", emitted.error());
    }
  }
  if (timeline->has_value()) {
    if (auto emitted = eventEmitter_->EmitUpdateStateTimeline(); !emitted) {
      return FailWrap("failed to emit timeline update event", emitted.error());
    }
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
