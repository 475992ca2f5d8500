#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/ports/session_documents_repositories.h"
#include "backend/render/frame_calculator.h"

namespace zelk::usecase {

// How the media of an export reach the folder beside it.
enum class ExportMedia { Copy, Link };

// What an export wrote and what of the timeline it could not carry.
struct ExportReport {
  std::string path;         // the document
  std::string mediaFolder;  // the folder of media beside it
  std::string subtitles;    // the .srt beside it
  // Sentences naming each motion or change of the timeline, with its time:
  // those the format carries, and those it leaves out.
  std::vector<std::string> carried;
  std::vector<std::string> notCarried;
};

// Writes the current timeline for another editor: an MLT XML project
// ("mlt") or an OpenTimelineIO timeline ("otio") at `path`, the media it uses
// in the folder "<name>-media" beside it (copied, or linked) and its
// subtitles as "<name>.srt". Everything is written in a private folder beside
// the path and moved into place at the end, so a failure leaves nothing.
class TimelineExport {
 public:
  TimelineExport(std::shared_ptr<render::IFrameCalculator> calculator,
                 domain::repository::SessionDocumentsRepositories documents)
      : calculator_(std::move(calculator)), documents_(std::move(documents)) {}

  [[nodiscard]] Result<ExportReport> Execute(const std::string& format, const std::string& path,
                                             ExportMedia media = ExportMedia::Copy);

 private:
  std::shared_ptr<render::IFrameCalculator> calculator_;
  domain::repository::SessionDocumentsRepositories documents_;
};

std::shared_ptr<TimelineExport> NewTimelineExport(
    std::shared_ptr<render::IFrameCalculator> calculator,
    domain::repository::SessionDocumentsRepositories documents);

}  // namespace zelk::usecase
