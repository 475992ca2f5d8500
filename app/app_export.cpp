/*
 * Exports a session's timeline into the format named by `format`, from the window or from the
 * command line. In the window, ExportTimeline runs the session's export use case with the media
 * either copied or linked, as MediaChoice reads the media text; DefaultExportPath and
 * SelectExportPath suggest a file beside the default video output, named after it with the format
 * as extension. ExportFromCommandLine does the same for a stored session without a window and
 * prints the report. Both log or print what the export carried over and what it did not.
 */
#include <cstdio>
#include <filesystem>

#include "app/app.h"
#include "app/app_support.h"
#include "app/pass_through.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/di/session_rendering.h"
#include "backend/di/setup.h"

namespace zelk {

namespace {

Result<usecase::ExportMedia> MediaChoice(const std::string& media) {
  // An empty media text means copy; anything other than copy or link is a bad request that quotes
  // the given text.
  if (media.empty() || media == "copy") return usecase::ExportMedia::Copy;
  if (media == "link") return usecase::ExportMedia::Link;
  return Fail(codes::BridgeBadRequest,
              "the media of an export are \"copy\" or \"link\", not " + media);
}

// The file name an export gets from the project's video: its name with the
// format's extension.
std::string ExportName(const std::string& video, const std::string& format) {
  const std::string name(BaseName(video));
  const std::string extension = FileExtension(name);
  return name.substr(0, name.size() - extension.size()) + "." + format;
}

}  // namespace

Result<usecase::ExportReport> App::ExportTimeline(const std::string& format,
                                                  const std::string& path,
                                                  const std::string& media) {
  // The session check comes before the media text is read, so with no session open that failure is
  // the one reported.
  auto useCase = ZELK_TRY(sessionUseCase<usecase::TimelineExport>(SessionCheck::SessionAndScope));
  const auto choice = ZELK_TRY(MediaChoice(media));
  Log(LogLevel::Info, "ExportTimeline called with format " + format + " and path " + path);
  auto report = useCase->Execute(format, path, choice);
  if (!report) {
    Log(LogLevel::Error, "Failed to export the timeline: " + report.error().Text());
    return FailWrap("failed to export the timeline", report.error());
  }
  // Each item the report lists as not carried over is logged, and the export still succeeds.
  for (const std::string& left : report->notCarried)
    Log(LogLevel::Info, "not carried over: " + left);
  return report;
}

Result<std::string> App::DefaultExportPath(const std::string& format) {
  auto video = ZELK_TRY(DefaultOutputPath());
  // The export sits beside the default video: a default of /x/Trip.mp4 with format mlt gives
  // /x/Trip.mlt.
  return JoinPath(std::filesystem::path(video).parent_path().string(), ExportName(video, format));
}

Result<std::string> App::SelectExportPath(const std::string& format) {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  // Only the suggested file's base name reaches the dialog.
  auto suggested = ZELK_TRY(DefaultExportPath(format));
  const DialogTexts texts = dialogTexts();
  const std::string extension = "." + format;
  const std::string_view extensions[] = {extension};
  auto path =
      ctx->SaveFileDialog(texts.chooseExport, std::string(BaseName(suggested)),
                          {FilterFor(format == "otio" ? "OpenTimelineIO" : "MLT XML", extensions)});
  if (!path) {
    Log(LogLevel::Error, "Failed to open save file dialog: " + path.error().Text());
    return path;
  }
  // A dialog closed without a choice is returned as is, with no log line.
  return path;
}

// Exports a stored session without a window, from a scope set up over the base container; returns
// 1 after printing the error to stderr, else 0 after printing the export path, media folder,
// subtitles and both lists to stdout.
int ExportFromCommandLine(App& app, const std::string& format, const std::string& sessionId,
                          const std::string& path, bool linkMedia) {
  auto report = di::ExportSessionTimeline(
      di::SetupAppScope(app.BaseContainer()), sessionId, format, path,
      linkMedia ? usecase::ExportMedia::Link : usecase::ExportMedia::Copy);
  if (!report) {
    std::fprintf(stderr, "zelk: %s\n", report.error().Text().c_str());
    return 1;
  }
  std::printf("zelk: exported %s\nzelk: media in %s\nzelk: subtitles in %s\n", report->path.c_str(),
              report->mediaFolder.c_str(), report->subtitles.c_str());
  for (const std::string& carried : report->carried)
    std::printf("carried over: %s\n", carried.c_str());
  for (const std::string& left : report->notCarried)
    std::printf("not carried over: %s\n", left.c_str());
  return 0;
}

}  // namespace zelk
