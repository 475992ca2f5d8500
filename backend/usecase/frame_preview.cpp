/*
 * Produces preview images, lists of captions that run off the frame, and default file names for
 * saved frames, all from the session's stored documents. Each render method goes through
 * calculate, which parses the time, loads resources, timeline and settings together, fails if any
 * of them is missing, asks the frame calculator for the frame and logs each distinct element
 * warning once. The render method then passes that frame to the frame maker at its own size and
 * encoding. CaptionsOutsideFrame reads the same documents but treats missing ones as nothing to
 * report. FramePathBeside builds a name from the video and the time and numbers it past files that
 * already exist.
 */
#include "backend/usecase/frame_preview.h"

#include <algorithm>
#include <filesystem>

#include "backend/base/base64.h"
#include "backend/base/log.h"
#include "backend/domain/models/time_format.h"
#include "backend/usecase/video_documents.h"

namespace zelk::usecase {

FramePreview::FramePreview(
    std::shared_ptr<render::IFrameCalculator> frameCalculator,
    std::shared_ptr<render::IResourceManager> resourceManager,
    std::shared_ptr<render::FrameMaker> frameMaker,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository)
    : frameCalculator_(std::move(frameCalculator)),
      resourceManager_(std::move(resourceManager)),
      frameMaker_(std::move(frameMaker)),
      resourcesRepository_(std::move(resourcesRepository)),
      timelineRepository_(std::move(timelineRepository)),
      projectSettingsRepository_(std::move(projectSettingsRepository)) {}

Result<FramePreview::Calculated> FramePreview::calculate(std::string_view timeText,
                                                         Overlay overlay) {
  // Text the time format rejects fails here, wrapped as "invalid time format", before any document
  // is loaded.
  auto time = ZELK_TRY_WRAP(domain::TimeFormat::NewTimeFormat(timeText), "invalid time format");
  const double seconds = time.ToSeconds();

  // The three documents are loaded in one call and checked in order below, so the first missing
  // one names the error.
  auto documents = ZELK_TRY(
      LoadVideoDocuments(*resourcesRepository_, *timelineRepository_, *projectSettingsRepository_));
  const auto& [resources, timeline, settings] = documents;
  if (!resources) return Fail("resources data not found");
  if (!timeline) return Fail("timeline data not found");
  if (!settings) return Fail("project settings data not found");

  render::FrameExtras extras = render::ExtrasOf(*settings);
  // safeArea comes from the overlay alone, whatever ExtrasOf set, so Overlay::None always draws
  // without the safe area.
  extras.safeArea = overlay == Overlay::SafeArea;
  auto frame = ZELK_TRY_WRAP(frameCalculator_->CalculateFrameAtTime(seconds, *resources, *timeline,
                                                                    settings->video, extras),
                             "failed to calculate frame");
  // Warnings already logged, in first-seen order; a warning repeated by three elements is logged
  // once, found by a linear search.
  std::vector<std::string> said;
  for (const auto& element : frame.elements) {
    for (const std::string& warning : element.warnings) {
      if (std::find(said.begin(), said.end(), warning) != said.end()) continue;
      said.push_back(warning);
      Log(LogLevel::Warning, warning);
    }
  }
  // The settings travel with the frame so each render uses the very settings the frame was
  // calculated with, without loading again.
  return Calculated{std::move(frame), *settings};
}

Result<std::string> FramePreview::RenderFrame(std::string_view timeText, Overlay overlay) {
  auto calculated = ZELK_TRY(calculate(timeText, overlay));
  auto png = ZELK_TRY_WRAP(frameMaker_->GenerateFrameToBytes(calculated.frame, calculated.settings),
                           "failed to generate frame image");
  // Only this render base64-encodes; the full and scaled renders return raw PNG bytes in the
  // string.
  return Base64Encode(png);
}

Result<std::string> FramePreview::RenderFullFrame(std::string_view timeText) {
  // Always without overlay, so the picture matches the video frame.
  auto calculated = ZELK_TRY(calculate(timeText, Overlay::None));
  const domain::models::VideoConfig& video = calculated.settings.video;
  auto png =
      ZELK_TRY_WRAP(frameMaker_->GenerateFrameInternal(calculated.frame, video.width, video.height),
                    "failed to generate frame image");
  return png;
}

Result<std::string> FramePreview::RenderScaledFrame(std::string_view timeText, int64_t maxWidth) {
  auto calculated = ZELK_TRY(calculate(timeText, Overlay::None));
  const domain::models::VideoConfig& video = calculated.settings.video;
  // Only shrinks: a 1920x1080 project with maxWidth 640 gives scale 1/3 and 640x360, while
  // maxWidth 2560 keeps scale 1.
  const double scale = video.width > maxWidth
                           ? static_cast<double>(maxWidth) / static_cast<double>(video.width)
                           : 1.0;
  // Truncation can reach zero, as with a height of 1 at scale 1/3 giving 0.33, and the max keeps
  // each side at least one pixel.
  const auto width =
      std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(video.width) * scale));
  const auto height =
      std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(video.height) * scale));
  // Receives both the project size and the scaled size, with no extra options passed.
  auto png = ZELK_TRY_WRAP(
      frameMaker_->EncodeFrame(calculated.frame, video.width, video.height, width, height, nullptr),
      "failed to generate frame image");
  return png;
}

Result<std::vector<render::CaptionOverflow>> FramePreview::CaptionsOutsideFrame() {
  auto documents = ZELK_TRY(
      LoadVideoDocuments(*resourcesRepository_, *timelineRepository_, *projectSettingsRepository_));
  const auto& [resources, timeline, settings] = documents;
  // A missing timeline or missing settings yields an empty list rather than an error; missing
  // resources become an empty ResourcesData, so the captions are still checked.
  if (!timeline || !settings) return std::vector<render::CaptionOverflow>{};
  return render::CaptionsOutsideFrame(*frameCalculator_,
                                      resources.value_or(domain::models::ResourcesData{}),
                                      *timeline, settings->video);
}

namespace {

// "00:00:03.250" → "00m03s250", for a file name.
std::string TimeInName(const std::string& time) {
  std::string digits;
  for (char c : time) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // Fewer than seven digits cannot fill the hour, minute, second and fraction layout, so the bare
  // digits are returned, e.g. "3.25" gives "325".
  if (digits.size() < 7) return digits;
  // The two hour digits are dropped: "01:02:03.5" yields digits 0102035 and so "02m03s5".
  return digits.substr(2, 2) + "m" + digits.substr(4, 2) + "s" + digits.substr(6);
}

// `path`, or the first of path-2, path-3, ... that no file has yet.
std::string FreePath(const std::string& path) {
  std::error_code error;
  // With the error_code overload nothing throws; a failed check reads as "not there", so the path
  // is used as is.
  if (!std::filesystem::exists(path, error)) return path;
  const std::filesystem::path base(path);
  // Tries suffixes 2 to 999 in order, e.g. clip.png taken gives clip-2.png, then clip-3.png; when
  // all are taken the given path is returned unchanged.
  for (int number = 2; number < 1000; ++number) {
    std::filesystem::path candidate = base;
    // replace_filename keeps the folder, and stem/extension split at the last dot only, so
    // "a.b.png" becomes "a.b-2.png".
    candidate.replace_filename(base.stem().string() + "-" + std::to_string(number) +
                               base.extension().string());
    if (!std::filesystem::exists(candidate, error)) return candidate.string();
  }
  return path;
}

}  // namespace

std::string FramePathBeside(const std::string& videoPath, const std::string& time) {
  std::filesystem::path suggested(videoPath);
  // Keeps the video's folder and stem but not its extension, so "v/clip.mp4" gives
  // "v/clip-<time>.png" before numbering.
  suggested.replace_filename(suggested.stem().string() + "-" + TimeInName(time) + ".png");
  return FreePath(suggested.string());
}

std::shared_ptr<FramePreview> NewFramePreview(
    std::shared_ptr<render::IFrameCalculator> frameCalculator,
    std::shared_ptr<render::IResourceManager> resourceManager,
    std::shared_ptr<render::FrameMaker> frameMaker,
    std::shared_ptr<domain::repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<domain::repository::TimelineRepository> timelineRepository,
    std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettingsRepository) {
  return std::make_shared<FramePreview>(std::move(frameCalculator), std::move(resourceManager),
                                        std::move(frameMaker), std::move(resourcesRepository),
                                        std::move(timelineRepository),
                                        std::move(projectSettingsRepository));
}

}  // namespace zelk::usecase
