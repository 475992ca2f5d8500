#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/session_documents_repositories.h"
#include "backend/domain/ports/timer.h"
#include "backend/domain/ports/uuid_generator.h"
#include "backend/domain/services/user_data_directory_provider.h"

namespace zelk::usecase {

// One project as the start screen lists it.
struct ProjectSummary {
  std::string id;  // the session folder's name
  std::string name;
  std::string createdAt;  // from project.json (RFC 3339); empty when unknown
  std::string changedAt;  // the latest change of any of its documents (RFC 3339, local)
  int64_t width = 0;      // the video's size and rate; 0 when unknown
  int64_t height = 0;
  int64_t fps = 0;
  int64_t durationMs = 0;  // the video's length
  int64_t events = 0;
  std::string deletedAt;  // for a project in the trash: when it was deleted
  // Why the project cannot be read as a whole (a damaged document); empty
  // when it can. A damaged project is listed, not left out.
  std::string problem;
  // The demo project ("Open demo project" reopens it).
  bool demo = false;
  // The project the window has open (set by the application object, which
  // knows; the library does not).
  bool open = false;
};

// The projects of the data folder: listing them, renaming, duplicating, and
// deleting into the "trash" folder beside "sessions", from which they can be
// restored or emptied for good. Every change is announced with
// "updateStateProjects".
class ProjectLibrary {
 public:
  ProjectLibrary(
      std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataDirectoryProvider,
      std::shared_ptr<domain::system::ITimer> timer,
      std::shared_ptr<domain::system::IUuidGenerator> uuid,
      std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
      std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> documents)
      : userDataDirectoryProvider_(std::move(userDataDirectoryProvider)),
        timer_(std::move(timer)),
        uuid_(std::move(uuid)),
        eventEmitter_(std::move(eventEmitter)),
        documents_(std::move(documents)) {}

  // Newest change first.
  [[nodiscard]] Result<std::vector<ProjectSummary>> ListProjects();
  [[nodiscard]] Result<std::vector<ProjectSummary>> ListTrash();
  [[nodiscard]] Status RenameProject(const std::string& id, const std::string& name);
  // A copy with its own ids, created now, under `name`; answers the copy's id.
  // The copy starts without undo history.
  [[nodiscard]] Result<std::string> DuplicateProject(const std::string& id,
                                                     const std::string& name);
  [[nodiscard]] Status DeleteProject(const std::string& id);
  [[nodiscard]] Status RestoreProject(const std::string& id);
  [[nodiscard]] Status EmptyTrash();

  // The folder of a listed project; an id that is not a plain folder name, or
  // names no project, is refused.
  [[nodiscard]] Result<std::string> ProjectFolder(const std::string& id);

 private:
  enum class Place { Sessions, Trash };
  Result<std::string> placeFolder(Place place);
  Result<std::vector<ProjectSummary>> list(Place place);
  Result<std::string> existing(Place place, const std::string& id);
  ProjectSummary summarise(const std::string& folder, const std::string& id);
  // project.json of a session folder; a missing one is an error.
  Result<domain::models::ProjectData> loadProject(const std::string& folder);

  std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataDirectoryProvider_;
  std::shared_ptr<domain::system::ITimer> timer_;
  std::shared_ptr<domain::system::IUuidGenerator> uuid_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
  // The documents of a project folder, listed or in the trash.
  std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> documents_;
};

std::shared_ptr<ProjectLibrary> NewProjectLibrary(
    std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataDirectoryProvider,
    std::shared_ptr<domain::system::ITimer> timer,
    std::shared_ptr<domain::system::IUuidGenerator> uuid,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> documents);

// True for a name that can only mean one folder inside another: not empty,
// not "." or "..", without a separator or a NUL.
[[nodiscard]] bool IsPlainFolderName(const std::string& name);

}  // namespace zelk::usecase
