/*
 * App's rendering, frame preview, timeline checking and playback commands each resolve a use case
 * from the open session, which needs both session data and scope, call it, log a failure and wrap
 * it with a message of their own. `RenderVideo` checks the output path first, then takes a shared
 * "rendering" hold on the project folder and marks itself in `renderingJobs_` while the use case
 * runs. On success it stores the path and the run's measure in the project through
 * `rememberRendering`. `DefaultOutputPath` supplies the place the next rendering offers, and
 * `SaveFrameAsPng` derives a picture's path from it.
 */
#include "app/app.h"

#include <filesystem>

#include "app/app_support.h"
#include "app/pass_through.h"
#include "backend/base/file.h"
#include "backend/base/json_parse.h"
#include "backend/base/log.h"
#include "backend/base/output_path.h"
#include "backend/base/paths.h"
#include "backend/domain/models/time_format.h"
#include "backend/usecase/frame_preview.h"
#include "backend/usecase/project_get.h"
#include "backend/usecase/rendering_estimate.h"
#include "backend/usecase/video_rendering.h"

namespace zelk {

using namespace domain::models;

// ------------------------------------------------------------ rendering

Result<std::string> App::RenderFrame(const std::string& time) {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::FramePreview>(SessionCheck::SessionAndScope));
  Log(LogLevel::Info, "RenderFrame called with time: " + time);
  auto frame = useCase->RenderFrame(time);
  if (!frame) {
    Log(LogLevel::Error, "Failed to render frame preview: " + frame.error().Text());
    return FailWrap("failed to render frame preview", frame.error());
  }
  Log(LogLevel::Info, "Successfully rendered frame preview for time: " + time);
  return frame;
}

// The full frame is rendered before any path is chosen, so a rendering error comes before the
// dialog opens.
Result<std::string> App::SaveFrameAsPng(const std::string& time) {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::FramePreview>(SessionCheck::SessionAndScope));
  Log(LogLevel::Info, "SaveFrameAsPng called with time: " + time);
  auto png = useCase->RenderFullFrame(time);
  if (!png) {
    Log(LogLevel::Error, "Failed to save the frame: " + png.error().Text());
    return FailWrap("failed to save the frame", png.error());
  }
  auto video = ZELK_TRY(DefaultOutputPath());
  // The frame's default path is derived from the video path and the requested time.
  std::string path = usecase::FramePathBeside(video, time);
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (ctx && ctx->HasWindow()) {
    const DialogTexts texts = dialogTexts();
    // This array shadows the rendered `png` only inside the block. The `*png` written below is the
    // rendered data again.
    const std::string_view png[] = {".png"};
    auto chosen = ctx->SaveFileDialog(texts.chooseFrame, std::string(BaseName(path)),
                                      {FilterFor(texts.pngFiles, png)});
    if (!chosen) return Fail(chosen.error());
    // An empty choice is returned as an empty path with success, and nothing is written.
    if (chosen->empty()) return std::string();
    path = *chosen;
  }
  // Both the default path and a path picked in the dialog pass this check.
  if (auto checked = CheckOutputPath(path); !checked)
    return FailWrap("failed to save the frame", checked.error());
  if (auto written = WriteFileAtomically(path, *png, UserFileMode()); !written) {
    Log(LogLevel::Error, "Failed to save the frame: " + written.error().Text());
    return FailWrap("failed to save the frame", written.error());
  }
  Log(LogLevel::Info, "Saved the frame at " + time + " to " + path);
  return path;
}

// `RenderingCancelled` is still returned as a failure, so the caller sees it. It is only kept out
// of the log.
Result<std::vector<render::RenderingCost>> App::EstimateRendering() {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::RenderingEstimate>(SessionCheck::SessionAndScope));
  auto costs = useCase->Estimate();
  if (!costs) {
    // A newer request took over: only its answer matters to the page.
    if (!Is(costs.error(), render::RenderingCancelled())) {
      Log(LogLevel::Error, "Failed to estimate the rendering: " + costs.error().Text());
    }
    return FailWrap("failed to estimate the rendering", costs.error());
  }
  return costs;
}

Result<usecase::TimelineCheck> App::CheckTimeline() {
  auto useCase = sessionUseCase<usecase::TimelineChecking>(SessionCheck::SessionAndScope);
  if (!useCase) return Fail(useCase.error());
  auto problems = (*useCase)->CheckTimeline();
  if (!problems) {
    Log(LogLevel::Error, "Failed to check the timeline: " + problems.error().Text());
    return FailWrap("failed to check the timeline", problems.error());
  }
  return usecase::TimelineCheck{std::move(*problems)};
}

Result<usecase::TimelineCheck> App::FitTimelineToFormat() {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::TimelineChecking>(SessionCheck::SessionAndScope));
  auto problems = useCase->FitToFormat();
  if (!problems) {
    Log(LogLevel::Error, "Failed to fit the timeline to the format: " + problems.error().Text());
    return FailWrap("failed to fit the timeline to the format", problems.error());
  }
  return usecase::TimelineCheck{std::move(*problems)};
}

Result<usecase::TimelineCheck> App::QuickFixProblem(const std::string& problem) {
  auto useCase = sessionUseCase<usecase::TimelineChecking>(SessionCheck::SessionAndScope);
  if (!useCase) return Fail(useCase.error());
  // The text fields default to "" when missing or not strings, so code and severity may be empty.
  // Both times must parse and `event` must be an integer. For example,
  // `{"code":"gap","event":3,"startTime":…,"endTime":…}` passes, while `"event":"3"` fails.
  auto json = ZELK_TRY(ParseJson(problem));
  const auto text = [&](const char* name) {
    return json.contains(name) && json[name].is_string() ? json[name].get<std::string>()
                                                         : std::string();
  };
  auto start = domain::TimeFormat::NewTimeFormat(text("startTime"));
  auto end = domain::TimeFormat::NewTimeFormat(text("endTime"));
  if (!start || !end || !json.contains("event") || !json["event"].is_number_integer()) {
    return Fail("the problem needs its code, event, startTime and endTime");
  }
  const int64_t event = json["event"].get<int64_t>();
  Log(LogLevel::Info,
      "QuickFixProblem called: " + text("code") + " (event " + std::to_string(event) + ")");
  // The times are passed as milliseconds, and `values` is always empty from this path.
  auto problems = (*useCase)->QuickFix({.code = text("code"),
                                        .severity = text("severity"),
                                        .startMs = start->ToMilliseconds(),
                                        .endMs = end->ToMilliseconds(),
                                        .event = event,
                                        .values = {}});
  if (!problems) {
    Log(LogLevel::Error, "Failed to fix the problem: " + problems.error().Text());
    return FailWrap("failed to fix the problem", problems.error());
  }
  return usecase::TimelineCheck{std::move(*problems)};
}

Status App::RenderVideo(const std::string& outputPath) {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::VideoRendering>(SessionCheck::SessionAndScope));
  Log(LogLevel::Info, "RenderVideo called with output path: " + outputPath);
  // Checked before any frame is drawn, so that a wrong place fails at once.
  if (auto checked = CheckOutputPath(outputPath); !checked) {
    Log(LogLevel::Error, "Failed to render video: " + checked.error().Text());
    return FailWrap("failed to render video", checked.error());
  }
  // The hold is taken after the path check, so a bad path never holds the project. `Running` is
  // given `renderingJobs_`, the counter that `DeleteProject` and `GetActivity` read.
  auto held = ZELK_TRY(holdProject("rendering"));
  Running running(renderingJobs_);
  auto rendered = useCase->Execute(outputPath);
  if (!rendered) {
    Log(LogLevel::Error, "Failed to render video: " + rendered.error().Text());
    return FailWrap("failed to render video", rendered.error());
  }
  Log(LogLevel::Info, "Successfully rendered video to: " + outputPath);
  // Reached only after a successful rendering. A failed or cancelled rendering leaves the stored
  // path as it was.
  rememberRendering(outputPath, useCase->LastMeasure());
  return Ok();
}

// The project is read and written through the pass-through commands. A failed read, or having no
// project, changes nothing, and a failed write only logs a warning.
void App::rememberRendering(const std::string& outputPath,
                            const std::optional<domain::models::RenderingMeasure>& measure) {
  // The next rendering of this project offers the same file, and its
  // estimates start from how this one went.
  auto project = CallPassThrough(*this, kGetProject);
  if (!project || !project->has_value()) return;
  // The project is written only when something changes. For example, the same path with no
  // measure, or with an equal measure, returns here.
  if ((*project)->outputPath == outputPath && (!measure || (*project)->lastRendering == measure))
    return;
  (*project)->outputPath = outputPath;
  // A missing measure keeps the earlier `lastRendering`.
  if (measure) (*project)->lastRendering = measure;
  if (auto stored = CallPassThrough(*this, kUpdateProject, **project); !stored) {
    Log(LogLevel::Warning, "failed to remember the output path: " + stored.error().Text());
  }
}

Result<bool> App::OutputFileExists(const std::string& path) {
  // An empty or relative path answers false rather than an error. A filesystem error also yields
  // false, because the error code is discarded.
  if (path.empty() || path.front() != '/') return false;
  std::error_code error;
  return std::filesystem::is_regular_file(CleanPath(path), error);
}

Status App::CancelRendering() {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::VideoRendering>(SessionCheck::SessionAndScope));
  Log(LogLevel::Info, "CancelRendering called");
  // `Ok` is returned whether or not a rendering was running.
  useCase->Cancel();
  return Ok();
}

Result<usecase::PlaybackCopy> App::PreparePlayback() {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::PlaybackPreparation>(SessionCheck::SessionAndScope));
  Log(LogLevel::Info, "PreparePlayback called");
  auto copy = useCase->PreparePlayback();
  if (!copy) {
    Log(LogLevel::Error, "Failed to prepare playback: " + copy.error().Text());
    return FailWrap("failed to prepare playback", copy.error());
  }
  Log(LogLevel::Info,
      std::string(copy->made ? "Made" : "Found") + " the playback copy " + copy->name);
  return copy;
}

Status App::CancelPlayback() {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::PlaybackPreparation>(SessionCheck::SessionAndScope));
  useCase->Cancel();
  return Ok();
}

Result<std::string> App::PlaybackFile(const std::string& name) {
  auto useCase =
      ZELK_TRY(sessionUseCase<usecase::PlaybackPreparation>(SessionCheck::SessionAndScope));
  return useCase->PlaybackFile(name);
}

Result<std::string> App::DefaultOutputPath() {
  auto useCase = ZELK_TRY(sessionUseCase<usecase::ProjectGet>(SessionCheck::SessionAndScope));
  auto project = useCase->GetProject();
  // A path stored by `rememberRendering` wins over the date-based name.
  if (project && project->has_value() && !(*project)->outputPath.empty())
    return (*project)->outputPath;
  // This name is kept when the project can't be read or its formatted creation time is shorter
  // than 16 characters.
  std::string name = "zelk-video";
  if (project && project->has_value()) {
    // "2024-05-01T10:20:30+09:00" names the video zelk-2024-05-01-1020.
    std::string created = (*project)->createdAt.Format();
    if (created.size() >= 16)
      name = "zelk-" + created.substr(0, 10) + "-" + created.substr(11, 2) + created.substr(14, 2);
  }
  return JoinPath(DefaultVideosFolder(), name + ".mp4");
}

Status App::OpenOutputFolder(const std::string& videoPath) {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  // Relative paths are refused before the path is cleaned.
  if (videoPath.empty() || videoPath.front() != '/') return Fail("not a full path: " + videoPath);
  std::string clean = CleanPath(videoPath);
  // The folder is everything before the last '/'. For "/clip.mp4" that is "", which the next line
  // opens as "/".
  std::string folder = clean.substr(0, clean.rfind('/'));
  auto opened = ctx->OpenFolder(folder.empty() ? "/" : folder);
  // A failure to open is logged and also returned to the caller.
  if (!opened)
    Log(LogLevel::Error, "Failed to open folder " + folder + ": " + opened.error().Text());
  return opened;
}

}  // namespace zelk
