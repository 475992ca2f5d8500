#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/base/temp_folder.h"

namespace zelk::render {

// The private folder of one rendering (the sound track, and the frames when
// they go through files), in MORVANE_TEMP_DIR when it is set, else in the
// system's temporary folder; removed with all it holds when it goes away.
[[nodiscard]] Result<std::unique_ptr<TempFolder>> NewRenderingFolder();
// Removes the private folders of renderings that were killed half way.
int SweepRenderingFolders();

// The file FFmpeg writes: beside the output, hidden, with the output's
// extension (which chooses the container). It becomes the output only once
// the video is complete, so a failed or cancelled rendering never leaves a
// broken video, nor destroys an earlier one at that path.
class PartialOutput {
 public:
  // `tag` makes the name unique to one rendering.
  PartialOutput(const std::string& outputPath, const std::string& tag);
  ~PartialOutput();
  PartialOutput(const PartialOutput&) = delete;
  PartialOutput& operator=(const PartialOutput&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  // Gives the finished video `mode` and renames it to the output path.
  [[nodiscard]] Status MoveIntoPlace(mode_t mode);

 private:
  std::string outputPath_;
  std::string path_;
};

// Where one rendering writes until its video is complete: its private folder
// and the partial video beside the output. Both go when it goes, unless the
// video was moved into place.
class RenderingWorkspace {
 public:
  [[nodiscard]] static Result<std::unique_ptr<RenderingWorkspace>> Open(
      const std::string& outputPath);

  [[nodiscard]] const std::string& folder() const { return folder_->path(); }
  [[nodiscard]] const std::string& partialVideo() const { return partial_.path(); }
  // Writes a file that goes beside the video, named as the output with its
  // extension replaced by `extension` (".srt"). It is written now, as a
  // partial file, so that a place it cannot go fails the rendering before any
  // frame is drawn; it takes its name with the video.
  [[nodiscard]] Status WriteCompanion(const std::string& extension, const std::string& content);
  // Gives the finished video (and its companions) `mode` (they were written
  // private, as everything a tool writes is) and renames them into place.
  [[nodiscard]] Status MoveVideoIntoPlace(mode_t mode);

 private:
  RenderingWorkspace(std::unique_ptr<TempFolder> folder, const std::string& outputPath);

  std::unique_ptr<TempFolder> folder_;  // declared first: outlives the partial video
  std::string outputPath_;
  std::string tag_;
  PartialOutput partial_;
  std::vector<std::unique_ptr<PartialOutput>> companions_;
};

}  // namespace zelk::render
