/*
 * Manages the project folders in the sessions and trash folders of the user data directory. Calls
 * that take an id resolve it through existing, which checks that the id is a plain folder name,
 * refuses paths with links and requires a directory. Listing reads each folder's documents into a
 * ProjectSummary, noting damage instead of failing, and sorts the result newest first. Duplicating
 * copies into a hidden staging folder and then renames it. Deleting moves a folder into the trash
 * with a ".deleted" time file, and restoring or emptying undoes or finishes that. Each change that
 * succeeds ends with the projects update event.
 */
#include "backend/usecase/project_library.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "backend/base/file.h"
#include "backend/base/file_times.h"
#include "backend/base/folders.h"
#include "backend/base/paths.h"
#include "backend/base/text.h"
#include "backend/domain/services/project_name.h"
#include "backend/render/frame_calculator.h"

namespace zelk::usecase {

namespace fs = std::filesystem;
using domain::models::ProjectData;
using domain::models::Timestamp;

namespace {

// Written into a deleted project's folder: when it went to the trash.
constexpr const char* kDeletedMarker = ".deleted";
// Splits a nanosecond count into whole seconds and a remainder, and adds the local zone's offset
// for that instant. For example, 1'500'000'000 ns gives 1 s and 500'000'000 ns; tm_gmtoff is in
// seconds east of UTC.
Timestamp LocalTime(int64_t nanoseconds) {
  std::tm local{};
  const time_t seconds = static_cast<time_t>(nanoseconds / 1'000'000'000);
  localtime_r(&seconds, &local);
  return Timestamp{static_cast<int64_t>(seconds), static_cast<int32_t>(nanoseconds % 1'000'000'000),
                   static_cast<int32_t>(local.tm_gmtoff)};
}

// A loaded document (itself nothing when the file is missing), or nothing when
// it could not be read: then its problem is noted as the list shows it, the
// file it is about and why.
template <class T>
std::optional<std::optional<T>> Readable(Result<std::optional<T>> loaded, const char* file,
                                         std::vector<std::string>& problems) {
  // A failed load gives nullopt and a problem such as "timeline.json: <reason>". A successful load
  // keeps its inner optional, so callers can tell a missing file (inner empty) from a broken one
  // (outer empty).
  if (!loaded) {
    problems.push_back(std::string(file) + ": " + loaded.error().Text());
    return std::nullopt;
  }
  return std::move(*loaded);
}

// Adds context to the emitter's error; the result is Ok only when the event was sent.
Status Announce(domain::system::IEventEmitter& emitter) {
  ZELK_TRY_WRAP(emitter.EmitUpdateStateProjects(), "failed to emit projects update event");
  return Ok();
}

// A name in `folder` that nothing has: `name`, else `name-2`, `name-3`...
std::string FreeName(const std::string& folder, const std::string& name) {
  std::string candidate = name;
  // Probes until nothing exists at the candidate. For example, with "abc" and "abc-2" taken, it
  // returns "abc-3".
  for (int number = 2; !IsNotExist(JoinPath(folder, candidate)); ++number) {
    candidate = name + "-" + std::to_string(number);
  }
  return candidate;
}

}  // namespace

bool IsPlainFolderName(const std::string& name) {
  // Refusing separators, NUL and the dot names keeps JoinPath(folder, name) at exactly one entry
  // directly inside folder; "../x" and "a/b" are both refused.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

Result<std::string> ProjectLibrary::placeFolder(Place place) {
  // Chooses the sessions or the trash folder from the user data provider, wrapping its error.
  return ZELK_TRY_WRAP(place == Place::Sessions ? userDataDirectoryProvider_->GetSessionsPath()
                                                : userDataDirectoryProvider_->GetTrashPath(),
                       "failed to get user data path");
}

Result<std::string> ProjectLibrary::existing(Place place, const std::string& id) {
  // Checked before any path is built, so an id cannot reach outside the place folder.
  if (!IsPlainFolderName(id))
    return Fail(codes::ProjectInvalidId, "invalid project id: " + id, {{"id", id}});
  auto folder = ZELK_TRY(placeFolder(place));
  const std::string path = JoinPath(folder, id);
  // CheckNoLinks runs before the directory test, so a linked project is reported as ProjectLinked
  // rather than as found or not found.
  if (auto plain = CheckNoLinks(path); !plain) {
    return std::unexpected(WrapCoded(codes::ProjectLinked, "the project cannot be opened",
                                     plain.error(), {{"path", path}}));
  }
  std::error_code error;
  // With an error code, is_directory answers false on failure, so an unreadable path reads as not
  // found.
  if (!fs::is_directory(path, error))
    return Fail(codes::ProjectNotFound, "project not found: " + id, {{"id", id}});
  return path;
}

Result<std::string> ProjectLibrary::ProjectFolder(const std::string& id) {
  return existing(Place::Sessions, id);
}

// Never fails. Each unreadable document adds to problem, and the fields it would fill keep their
// defaults (empty text or 0).
ProjectSummary ProjectLibrary::summarise(const std::string& folder, const std::string& id) {
  ProjectSummary summary;
  summary.id = id;
  const auto documents = documents_->OpenFolder(folder);
  std::vector<std::string> problems;
  if (auto project = Readable(documents.project->Load(), "project.json", problems);
      project && *project) {
    summary.name = (*project)->name;
    summary.demo = (*project)->demo;
    summary.createdAt = (*project)->createdAt.Format();
  } else if (project) {
    problems.push_back("project.json is missing");
  }
  if (auto settings = Readable(documents.settings->Load(), "project-settings.json", problems);
      settings && *settings) {
    summary.width = (*settings)->video.width;
    summary.height = (*settings)->video.height;
    summary.fps = (*settings)->video.fps;
  }
  if (auto timeline = Readable(documents.timeline->Load(), "timeline.json", problems);
      timeline && *timeline) {
    summary.durationMs = render::FrameCalculator::VideoEndMilliseconds(**timeline);
    summary.events = static_cast<int64_t>((*timeline)->timeline.size());
  }
  (void)Readable(documents.resources->Load(), "resources.json", problems);
  for (const auto& problem : problems) {
    // Problems are joined with "; ", as in "project.json is missing; timeline.json: <reason>".
    summary.problem += (summary.problem.empty() ? "" : "; ") + problem;
  }

  // The latest change of a document (the folder itself when none exists).
  int64_t newest = FileModifiedAt(folder).value_or(0);
  // Starts from the folder's own time, or 0 if it has none, and keeps the largest time among the
  // documents that report one.
  for (const auto& changed :
       {documents.project->ModifiedAt(), documents.settings->ModifiedAt(),
        documents.resources->ModifiedAt(), documents.timeline->ModifiedAt()}) {
    if (changed) newest = std::max(newest, *changed);
  }
  summary.changedAt = LocalTime(newest).Format();
  // A missing marker leaves deletedAt empty; the marker's text is taken as written.
  auto deleted = ReadWholeFile(JoinPath(folder, kDeletedMarker));
  if (deleted) summary.deletedAt = *deleted;
  return summary;
}

Result<ProjectData> ProjectLibrary::loadProject(const std::string& folder) {
  auto project =
      ZELK_TRY_WRAP(documents_->OpenFolder(folder).project->Load(), "failed to load project data");
  // Unlike summarise, a missing project.json is an error here, because renaming and duplicating
  // need its data.
  if (!project.has_value()) return Fail("project.json is missing");
  return std::move(*project);
}

Result<std::vector<ProjectSummary>> ProjectLibrary::list(Place place) {
  auto folder = ZELK_TRY(placeFolder(place));
  std::vector<ProjectSummary> projects;
  std::error_code error;
  // A sessions or trash folder that does not exist yet lists as empty, not as an error.
  if (!fs::is_directory(folder, error)) return projects;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::error_code kind;
    const std::string id = entry.path().filename().string();
    // Hidden entries are copies in progress.
    if (id.empty() || id[0] == '.') continue;
    // Tested before is_directory, which follows links, so a linked folder is never summarised.
    if (entry.is_symlink(kind)) {
      // Listed so the user sees it, but never read through.
      projects.push_back(
          ProjectSummary{.id = id, .problem = "the project folder is a symbolic link"});
      continue;
    }
    if (!entry.is_directory(kind)) continue;
    projects.push_back(summarise(entry.path().string(), id));
  }
  // Only iteration failures reach error; per-entry checks use kind and are ignored. On a failure,
  // the entries read so far are discarded.
  if (error) return Fail("failed to list " + folder + ": " + error.message());
  std::sort(projects.begin(), projects.end(),
            [place](const ProjectSummary& a, const ProjectSummary& b) {
              // The trash sorts by deletion time and sessions by change time, both newest first.
              // When either text does not parse, or the instants are equal, ids in ascending order
              // decide: "a" before "b".
              const auto& left = place == Place::Trash ? a.deletedAt : a.changedAt;
              const auto& right = place == Place::Trash ? b.deletedAt : b.changedAt;
              // RFC 3339 texts of one machine compare as times when their offsets agree;
              // compare the instants to be safe.
              auto l = Timestamp::Parse(left), r = Timestamp::Parse(right);
              if (l && r && l->unixSeconds != r->unixSeconds)
                return l->unixSeconds > r->unixSeconds;
              if (l && r && l->nanoseconds != r->nanoseconds)
                return l->nanoseconds > r->nanoseconds;
              return a.id < b.id;
            });
  return projects;
}

Result<std::vector<ProjectSummary>> ProjectLibrary::ListProjects() { return list(Place::Sessions); }

Result<std::vector<ProjectSummary>> ProjectLibrary::ListTrash() { return list(Place::Trash); }

Status ProjectLibrary::RenameProject(const std::string& id, const std::string& typedName) {
  auto name = ZELK_TRY(domain::services::CheckProjectName(typedName));
  // The name is checked first, so a bad name is refused even for an unknown id.
  auto folder = ZELK_TRY(existing(Place::Sessions, id));
  auto project = ZELK_TRY(loadProject(folder));
  project.name = name;
  ZELK_TRY(documents_->OpenFolder(folder).project->Save(project));
  return Announce(*eventEmitter_);
}

Result<std::string> ProjectLibrary::DuplicateProject(const std::string& id,
                                                     const std::string& typedName) {
  auto name = ZELK_TRY(domain::services::CheckProjectName(typedName));
  auto source = ZELK_TRY(existing(Place::Sessions, id));
  auto project = ZELK_TRY(loadProject(source));
  auto sessions = ZELK_TRY(placeFolder(Place::Sessions));
  auto sessionId = ZELK_TRY(uuid_->Generate());
  auto projectId = ZELK_TRY(uuid_->Generate());

  // Copied under a hidden name, then renamed: the list never shows half a copy.
  const std::string staging = JoinPath(sessions, "." + sessionId);
  const std::string target = JoinPath(sessions, sessionId);
  std::error_code error;
  // An existing staging folder is reused; otherwise it is created.
  if (IsNotExist(staging)) ZELK_TRY(MakeFolders(staging));
  // Every later failure goes through abandon, which removes the staging folder and ignores any
  // error in doing so, so a failed duplicate leaves nothing in sessions.
  const auto abandon = [&](const std::string& why) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return Fail(why);
  };
  // The iterator and fs::copy share error. A copy error stops the loop at once, and an iteration
  // error is caught after the loop.
  for (const auto& entry : fs::directory_iterator(source, error)) {
    const std::string part = entry.path().filename().string();
    // The history belongs to the original; the cache is made again.
    if (part == "history" || part == "cache" || part == kDeletedMarker) continue;
    // Links are not followed into the copy: nothing from outside the data
    // folder comes in with it.
    fs::copy(entry.path(), JoinPath(staging, part),
             fs::copy_options::recursive | fs::copy_options::skip_symlinks, error);
    if (error) return abandon("failed to copy " + entry.path().string() + ": " + error.message());
  }
  if (error) return abandon("failed to list " + source + ": " + error.message());
  // The source's cache was skipped, so the copy gets a fresh empty one.
  if (auto made = MakeFolders(JoinPath(staging, "cache")); !made)
    return abandon(made.error().Text());
  // The copy keeps the source's other fields; only the id, the times, the name, the demo flag and
  // the output path change.
  ProjectData copy = std::move(project);
  copy.id = projectId;
  copy.createdAt = timer_->Now();
  copy.updatedAt = copy.createdAt;
  copy.name = name;
  // A copy is the user's own project: not the demo, and its videos go elsewhere.
  copy.demo = false;
  copy.outputPath.clear();
  // The new project.json is written inside staging, so the copy carries its new id and name from
  // the moment it appears.
  if (auto written = documents_->OpenFolder(staging).project->Save(copy); !written) {
    return abandon(written.error().Text());
  }
  fs::rename(staging, target, error);
  if (error) return abandon("failed to move " + staging + " to " + target + ": " + error.message());
  // If the event fails, the renamed copy stays, but the call returns the error.
  ZELK_TRY(Announce(*eventEmitter_));
  return sessionId;
}

Status ProjectLibrary::DeleteProject(const std::string& id) {
  auto folder = ZELK_TRY(existing(Place::Sessions, id));
  auto trash = ZELK_TRY(placeFolder(Place::Trash));
  ZELK_TRY_WRAP(MakeFolders(trash), "failed to create the trash folder");
  // FreeName keeps an earlier trashed project with the same id intact: a second deletion of "abc"
  // lands as "abc-2", and that becomes its id in the trash.
  const std::string target = JoinPath(trash, FreeName(trash, id));
  std::error_code error;
  fs::rename(folder, target, error);
  if (error) return Fail("failed to move " + folder + " to the trash: " + error.message());
  (void)WriteFileAtomically(JoinPath(target, kDeletedMarker), timer_->Now().Format(), 0600);
  return Announce(*eventEmitter_);
}

Status ProjectLibrary::RestoreProject(const std::string& id) {
  auto folder = ZELK_TRY(existing(Place::Trash, id));
  auto sessions = ZELK_TRY(placeFolder(Place::Sessions));
  const std::string target = JoinPath(sessions, id);
  // The trash name becomes the session id. A taken id is refused, not renamed, so "abc-2" restores
  // to sessions/abc-2 only if that name is free.
  if (!IsNotExist(target)) return Fail("a project with the id " + id + " already exists");
  std::error_code error;
  // A failure to remove the marker is overwritten by rename's outcome, so a missing marker does
  // not stop the restore.
  fs::remove(JoinPath(folder, kDeletedMarker), error);
  fs::rename(folder, target, error);
  if (error) return Fail("failed to restore " + folder + ": " + error.message());
  return Announce(*eventEmitter_);
}

Status ProjectLibrary::EmptyTrash() {
  auto trash = ZELK_TRY(placeFolder(Place::Trash));
  std::error_code error;
  // A trash folder that was never made counts as already empty, and the event is still sent.
  if (!fs::is_directory(trash, error)) return Announce(*eventEmitter_);
  for (const auto& entry : fs::directory_iterator(trash, error)) {
    std::error_code removed;
    // Stops at the first entry that cannot be removed; entries removed before it stay gone.
    fs::remove_all(entry.path(), removed);
    if (removed)
      return Fail("failed to remove " + entry.path().string() + ": " + removed.message());
  }
  if (error) return Fail("failed to list " + trash + ": " + error.message());
  return Announce(*eventEmitter_);
}

std::shared_ptr<ProjectLibrary> NewProjectLibrary(
    std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataDirectoryProvider,
    std::shared_ptr<domain::system::ITimer> timer,
    std::shared_ptr<domain::system::IUuidGenerator> uuid,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
    std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> documents) {
  return std::make_shared<ProjectLibrary>(std::move(userDataDirectoryProvider), std::move(timer),
                                          std::move(uuid), std::move(eventEmitter),
                                          std::move(documents));
}

}  // namespace zelk::usecase
