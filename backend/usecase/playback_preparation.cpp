/*
 * Builds, or reuses, a fast-encoded preview video of the session and hands out its file.
 * PreparePlayback finds the session's cache folder and takes the copy's name from CurrentName,
 * which is keyed on the video content. If a plain file of that name already exists, it is returned
 * as is. Otherwise the settings are loaded, the video is rendered through the rendering use case,
 * and every other copy is deleted. PlaybackFile only resolves names that match the copy pattern
 * and exist as plain files in that folder.
 */
#include "backend/usecase/playback_preparation.h"

#include <filesystem>

#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/render/frame_maker.h"
#include "backend/usecase/video_documents.h"

namespace zelk::usecase {
namespace {

// Bumped whenever the drawing or the encoding of copies changes, so that
// copies made by an earlier version are made again.
constexpr const char* kCopyFormat = "zelk playback 2";

// Accepts exactly "playback-" plus 16 lowercase hex digits plus ".mp4", 29 characters in all. For
// example, "playback-0123456789abcdef.mp4" passes, while uppercase hex or a longer key fails. The
// same test refuses arbitrary names from callers and decides which files the cleanup removes.
bool IsCopyName(const std::string& name) {
  if (name.size() != 9 + 16 + 4 || name.rfind("playback-", 0) != 0 || name.substr(25) != ".mp4")
    return false;
  for (size_t i = 9; i < 25; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

// Creates the folder on every call, so preparing and looking up both work on a fresh session.
Result<std::string> PlaybackPreparation::cacheFolder() {
  auto session =
      ZELK_TRY_WRAP(documents_.folder->GetSessionFolderPath(), "failed to get session directory");
  const std::string folder = JoinPath(session, "cache");
  ZELK_TRY(MakeFolders(folder));
  return folder;
}

Result<std::string> PlaybackPreparation::CurrentName() {
  return "playback-" + ZELK_TRY(VideoContentKey(documents_, kCopyFormat)) + ".mp4";
}

Result<PlaybackCopy> PlaybackPreparation::PreparePlayback() {
  auto folder = ZELK_TRY(cacheFolder());
  auto name = ZELK_TRY(CurrentName());
  const std::string path = JoinPath(folder, name);
  // Only a plain file counts as the copy: a link of that name is replaced.
  if (IsPlainFile(path)) return PlaybackCopy{name, false};

  auto settings =
      ZELK_TRY_WRAP(documents_.settings->Load(), "failed to load project settings data");
  if (!settings)
    return FailWrap("failed to load project settings data",
                    Error("project-settings.json is missing"));
  // The preview's size, made even for the 4:2:0 encoder.
  domain::models::VideoConfig size =
      render::FrameMaker::CreatePreviewProjectSettings(settings->video);
  // Clearing the low bit rounds down to even: a 641x361 preview becomes 640x360, and a width of 1
  // becomes 0, which the next line refuses.
  size.width &= ~int64_t{1};
  size.height &= ~int64_t{1};
  if (size.width <= 0 || size.height <= 0) return Fail("the video is too small to play");

  RenderOptions options;
  options.size = size;
  options.encode = {.preset = "veryfast", .fastStart = true};
  options.purpose = domain::system::ProgressPurpose::Playback;
  ZELK_TRY(rendering_->Execute(path, options));
  // Only the newest copy is worth keeping.
  std::error_code error;
  // Listing and removal errors land in error and are ignored; the new copy is already written, so
  // a failed cleanup does not fail the call.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string other = entry.path().filename().string();
    if (IsCopyName(other) && other != name) std::filesystem::remove(entry.path(), error);
  }
  return PlaybackCopy{name, true};
}

Result<std::string> PlaybackPreparation::PlaybackFile(const std::string& name) {
  if (!IsCopyName(name)) return Fail("not a playback copy: " + name);
  auto folder = ZELK_TRY(cacheFolder());
  const std::string path = JoinPath(folder, name);
  if (!IsPlainFile(path)) return Fail("no such playback copy: " + name);
  return path;
}

std::shared_ptr<PlaybackPreparation> NewPlaybackPreparation(
    domain::repository::SessionDocumentsRepositories documents,
    std::shared_ptr<VideoRendering> rendering) {
  return std::make_shared<PlaybackPreparation>(std::move(documents), std::move(rendering));
}

}  // namespace zelk::usecase
