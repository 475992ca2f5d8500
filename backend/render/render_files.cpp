/*
 * Decides where one rendering writes: a private temporary folder, and hidden partial files beside
 * the output that are renamed into place only once the rendering succeeds.
 * RenderingWorkspace::Open first sweeps stale partials at the output, then creates the folder and
 * records it against the output. It then builds the workspace, whose tag (the folder path's last
 * six characters) names the partial video and every companion file. A PartialOutput deletes its
 * file when destroyed, unless MoveIntoPlace has cleared its path.
 */
#include "backend/render/render_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "backend/base/file.h"
#include "backend/base/leftovers.h"

namespace zelk::render {

Result<std::unique_ptr<TempFolder>> NewRenderingFolder() {
  auto folder = TempFolder::Create(RenderingFolderParent(), std::string(kRenderingFolderPrefix));
  if (!folder) return Fail("failed to create temp directory: " + folder.error().Text());
  return folder;
}

int SweepRenderingFolders() {
  return SweepTempFolders(RenderingFolderParent(), {kRenderingFolderPrefix});
}

PartialOutput::PartialOutput(const std::string& outputPath, const std::string& tag)
    : outputPath_(outputPath) {
  const std::filesystem::path output(outputPath);
  // For example, output "/v/clip.mp4" with tag "ab12cd" gives "/v/.clip.partial-ab12cd.mp4". The
  // extension stays last, so a container chosen by extension still applies.
  path_ = (output.parent_path() /
           ("." + output.stem().string() + ".partial-" + tag + output.extension().string()))
              .string();
}

PartialOutput::~PartialOutput() {
  // An empty path means the file was moved into place. Otherwise the partial is unlinked, and a
  // failure, such as the file never having been written, is ignored.
  if (!path_.empty()) ::unlink(path_.c_str());
}

Status PartialOutput::MoveIntoPlace(mode_t mode) {
  // The mode is set before the rename, so the file never appears at the output path with its
  // private mode.
  if (::chmod(path_.c_str(), mode) != 0)
    return Fail("chmod " + path_ + ": " + SystemErrorText(errno));
  std::error_code error;
  std::filesystem::rename(path_, outputPath_, error);
  if (error) return Fail("rename " + path_ + " to " + outputPath_ + ": " + error.message());
  // Clearing the path hands the file over, so the destructor cannot unlink the finished output.
  path_.clear();
  return Ok();
}

Result<std::unique_ptr<RenderingWorkspace>> RenderingWorkspace::Open(
    const std::string& outputPath) {
  SweepPartialOutputs(outputPath);
  auto folder = ZELK_TRY(NewRenderingFolder());
  NoteOutput(folder->path(), outputPath);
  return std::unique_ptr<RenderingWorkspace>(new RenderingWorkspace(std::move(folder), outputPath));
}

// The folder's random suffix tells this rendering's partial video from
// another's at the same output.
RenderingWorkspace::RenderingWorkspace(std::unique_ptr<TempFolder> folder,
                                       const std::string& outputPath)
    : folder_(std::move(folder)),
      outputPath_(outputPath),
      tag_(folder_->path().substr(folder_->path().size() - 6)),
      partial_(outputPath, tag_) {}

Status RenderingWorkspace::WriteCompanion(const std::string& extension,
                                          const std::string& content) {
  const std::string target =
      std::filesystem::path(outputPath_).replace_extension(extension).string();
  const auto refuse = [&](const std::string& why) {
    return Fail(codes::RenderSubtitlesUnwritable, "cannot write " + target + ": " + why,
                {{"path", target}});
  };
  std::error_code error;
  // symlink_status does not follow links, so a symlink, folder or other non-file at the target is
  // refused rather than written through.
  if (std::filesystem::exists(std::filesystem::symlink_status(target, error)) &&
      !std::filesystem::is_regular_file(std::filesystem::symlink_status(target, error))) {
    return refuse("it is not a file");
  }
  // The companion uses the same tag as the video, and each is written 0600 like the video itself.
  auto companion = std::make_unique<PartialOutput>(target, tag_);
  if (auto written = WriteFileAtomically(companion->path(), content, 0600); !written) {
    return refuse(written.error().Text());
  }
  companions_.push_back(std::move(companion));
  return Ok();
}

Status RenderingWorkspace::MoveVideoIntoPlace(mode_t mode) {
  ZELK_TRY(partial_.MoveIntoPlace(mode));
  // The video is moved first. If a companion then fails, the video stays in place, and the
  // companions not yet moved are unlinked by their destructors.
  for (const auto& companion : companions_) ZELK_TRY(companion->MoveIntoPlace(mode));
  return Ok();
}

}  // namespace zelk::render
