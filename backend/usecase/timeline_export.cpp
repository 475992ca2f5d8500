/*
 * Exports a session's timeline as an MLT or OTIO document beside a media folder and an SRT
 * subtitle file. Execute checks the format and output path, loads the documents, refuses missing
 * media, and asks exporting::PlanExport for the media to place, the cues and the changes the
 * format may not carry. Everything is written first into a private folder beside the target, then
 * moved into place with the document last, and what stood there before is set aside inside that
 * folder. The report names the three outputs and splits the plan's changes into those the chosen
 * format carries and those it does not.
 */
#include "backend/usecase/timeline_export.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "backend/base/file.h"
#include "backend/base/output_path.h"
#include "backend/base/paths.h"
#include "backend/base/temp_folder.h"
#include "backend/domain/models/event_resources.h"
#include "backend/export/export_plan.h"
#include "backend/export/mlt_document.h"
#include "backend/export/otio_document.h"
#include "backend/usecase/video_documents.h"

namespace zelk::usecase {

namespace fs = std::filesystem;

namespace {

Error WriteFailed(const std::string& path, const std::string& message) {
  // The path and the system's message go both into the text and into named values.
  return Error(codes::ExportWriteFailed, "failed to write " + path + ": " + message,
               {{"path", path}, {"message", message}});
}

// Moves `from` to `to`, putting whatever is at `to` into `aside` first (it
// goes with the private folder).
Status MoveIntoPlace(const fs::path& from, const fs::path& to, const fs::path& aside) {
  std::error_code error;
  // symlink_status looks at a link itself, so a dangling link at `to` is also moved aside rather
  // than left in the way.
  if (fs::symlink_status(to, error).type() != fs::file_type::not_found) {
    fs::rename(to, aside, error);
    if (error) return std::unexpected(WriteFailed(to.string(), error.message()));
  }
  fs::rename(from, to, error);
  if (error) return std::unexpected(WriteFailed(to.string(), error.message()));
  return Ok();
}

// Refuses a timeline that names a resource the project no longer has, or
// whose media files are not all there (the pictures an animation shows
// included): the export would lack them, as the video would.
Status CheckMediaPresent(const domain::models::TimelineData& timeline,
                         const domain::models::ResourcesData& resources,
                         const std::string& folder) {
  std::vector<std::string> ids;
  for (const domain::models::Event& event : timeline.timeline) {
    // Ids of every event, repeats kept; each is checked in turn.
    for (const std::string& id : domain::models::ResourceIdsOf(event)) ids.push_back(id);
  }
  // An index loop, because the list grows while it is walked: pictures an animation shows are
  // appended and checked in the same pass, and push_back may reallocate.
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto found = std::find_if(
        resources.resources.begin(), resources.resources.end(),
        [&](const domain::models::Resource& resource) { return resource.id == ids[i]; });
    if (found == resources.resources.end()) {
      return Fail(codes::ResourceMissing,
                  "the timeline uses the resource " + ids[i] + ", which is not in the project",
                  {{"path", ids[i]}});
    }
    if (found->imageAnimation && found->imageAnimation->linear) {
      // Only ids not yet listed are added, so animations that share pictures or show one another
      // still end the loop.
      for (const std::string& shown : found->imageAnimation->linear->resourceIds)
        if (!shown.empty() && std::find(ids.begin(), ids.end(), shown) == ids.end())
          ids.push_back(shown);
    }
    const std::string* stored = domain::models::StoredFileOf(*found);
    // A resource without a stored file has nothing to find on disk.
    if (stored == nullptr) continue;
    auto path = ResolveMediaInside(folder, *stored);
    if (!path || !StatOk(*path)) {
      // The message names the resolved path when there is one, else the stored name.
      const std::string named = path ? *path : *stored;
      return Fail(codes::ResourceMissing, "resource file not found: " + named, {{"path", named}});
    }
  }
  return Ok();
}

}  // namespace

Result<ExportReport> TimelineExport::Execute(const std::string& format, const std::string& path,
                                             ExportMedia media) {
  // Only these two formats are accepted, before anything is read.
  if (format != "mlt" && format != "otio") {
    return Fail(codes::ExportUnknownFormat, "unknown export format: " + format + " (mlt or otio)",
                {{"format", format}});
  }
  ZELK_TRY(CheckOutputPath(path));
  auto documents = ZELK_TRY(
      LoadVideoDocuments(*documents_.resources, *documents_.timeline, *documents_.settings));
  // No timeline, or one without events, fails with its own code; missing resources are treated as
  // none.
  if (!documents.timeline || documents.timeline->timeline.empty())
    return Fail(codes::ExportEmptyTimeline, "the timeline is empty: there is nothing to export");
  if (!documents.settings) return Fail("the project has no settings");
  const domain::models::ResourcesData resources =
      documents.resources.value_or(domain::models::ResourcesData{});
  auto folder =
      ZELK_TRY_WRAP(documents_.folder->GetResourcesDir(), "failed to get resources directory");
  ZELK_TRY(CheckMediaPresent(*documents.timeline, resources, folder));
  auto plan = ZELK_TRY(exporting::PlanExport(*calculator_, resources, *documents.timeline,
                                             *documents.settings, folder));

  // E.g. out/cut.mlt gives the folder out, the stem cut, the media folder cut-media and the
  // subtitles cut.srt.
  const fs::path target = fs::path(CleanPath(path));
  const fs::path place = target.parent_path();
  const std::string stem = target.stem().string();
  const std::string mediaName = stem + "-media";
  // The work folder lies in the target's own folder, so the final renames stay on one file system,
  // which std::filesystem::rename needs.
  auto work = TempFolder::Create(place.string(), ".zelk-export-");
  if (!work) return std::unexpected(WriteFailed(place.string(), work.error().Text()));
  const fs::path temp((*work)->path());

  std::error_code error;
  fs::create_directory(temp / mediaName, error);
  if (error) return std::unexpected(WriteFailed((place / mediaName).string(), error.message()));
  for (const exporting::ExportMedia& item : plan.media) {
    const fs::path to = temp / mediaName / item.file;
    // Two plan entries can name the same file; only the first is placed.
    if (fs::symlink_status(to, error).type() != fs::file_type::not_found)
      continue;  // a clip's sound
    if (media == ExportMedia::Link) {
      // A link points at the session's file; a copy is a separate file.
      fs::create_symlink(item.source, to, error);
    } else if (fs::copy_file(item.source, to, error)) {
      // The session keeps its files private; the copies are the user's own.
      fs::permissions(to, static_cast<fs::perms>(UserFileMode()) & fs::perms::all, error);
    }
    // A failed link or copy stops the export before anything is moved, so existing outputs stay as
    // they were.
    if (error)
      return std::unexpected(
          WriteFailed((place / mediaName / item.file).string(), error.message()));
  }
  std::string document;
  if (format == "mlt") {
    // Only the MLT writer can fail.
    document = ZELK_TRY(exporting::MltDocument(plan, mediaName, stem));
  } else {
    document = exporting::OtioDocument(plan, mediaName, stem);
  }
  const std::string subtitles = stem + ".srt";
  const std::string file = target.filename().string();
  const std::string srt = render::SrtText(plan.cues);
  // The document and the subtitles are written into the work folder with the user's usual file
  // mode.
  for (const auto& [name, text] :
       {std::pair{&file, &std::as_const(document)}, std::pair{&subtitles, &srt}}) {
    if (auto written = WriteFileAtomically((temp / *name).string(), *text, UserFileMode());
        !written)
      return std::unexpected(WriteFailed((place / *name).string(), written.error().Text()));
  }
  // The private folder itself is made for this process alone; what moves out
  // of it gets the user's usual modes.
  fs::permissions(temp / mediaName,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  error);
  // The three moves below put any entry they replace here.
  fs::create_directory(temp / ".replaced", error);
  // The document last: until it is in place, no editor finds a half export.
  ZELK_TRY(MoveIntoPlace(temp / mediaName, place / mediaName, temp / ".replaced" / mediaName));
  // If a later move fails, the earlier ones stay done.
  ZELK_TRY(MoveIntoPlace(temp / subtitles, place / subtitles, temp / ".replaced" / subtitles));
  ZELK_TRY(MoveIntoPlace(temp / file, target, temp / ".replaced" / file));

  // The report's paths are where the outputs were moved to.
  ExportReport report{
      target.string(), (place / mediaName).string(), (place / subtitles).string(), {}, {}};
  for (const exporting::Change& change : plan.changes) {
    // Each change is sorted by the flag of the chosen format, e.g. for otio a change whose inOtio
    // is false lands in notCarried.
    const bool carried = format == "mlt" ? change.inMlt : change.inOtio;
    (carried ? report.carried : report.notCarried).push_back(change.text);
  }
  return report;
}

std::shared_ptr<TimelineExport> NewTimelineExport(
    std::shared_ptr<render::IFrameCalculator> calculator,
    domain::repository::SessionDocumentsRepositories documents) {
  return std::make_shared<TimelineExport>(std::move(calculator), std::move(documents));
}

}  // namespace zelk::usecase
