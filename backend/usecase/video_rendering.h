#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/session_documents_repositories.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/render/audio_maker.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/frame_pipeline.h"
#include "backend/render/frame_writing.h"
#include "backend/render/render_files.h"
#include "backend/render/render_quality.h"
#include "backend/render/resource_manager.h"
#include "backend/render/video_maker.h"

namespace zelk::usecase {

// How one rendering goes beyond the project's own settings.
struct RenderOptions {
  // Frames go through numbered PNG files in the temporary folder instead of a
  // pipe (the settings can ask for it too).
  bool frameFiles = false;
  // A smaller video of the same frames (a playback copy); empty: the project's size.
  std::optional<domain::models::VideoConfig> size;
  // How a playback copy is encoded; a video is encoded in its quality preset.
  render::EncodeOptions encode;
  // Which progress event the rendering announces. Only a video (not a
  // playback copy) has a quality preset and subtitles.
  domain::system::ProgressPurpose purpose = domain::system::ProgressPurpose::Render;
  // For this rendering only, in place of the project's settings (the command
  // line's --quality and --subtitles).
  std::optional<render::Quality> quality;
  std::optional<domain::models::SubtitleChoice> subtitles;
  // Renders a timeline that names resources the project no longer has,
  // leaving them out (the command line's --allow-missing); otherwise such a
  // rendering fails with resource.missing before any frame.
  bool allowMissing = false;
};

// Renders the current session to a video file: reads the documents, checks
// the media, plans the frames, mixes the sound track while frames are drawn
// on every core and streamed to FFmpeg as raw pixels, and moves the finished
// video into place. One rendering runs at a time; it can be cancelled.
class VideoRendering {
 public:
  // `eventEmitter` receives "renderProgress" events; it may be null.
  VideoRendering(std::shared_ptr<render::IFrameCalculator> frameCalculator,
                 std::shared_ptr<render::IResourceManager> resourceManager,
                 std::shared_ptr<render::FrameMaker> frameMaker,
                 std::shared_ptr<render::VideoMaker> videoMaker,
                 std::shared_ptr<render::AudioMaker> audioMaker,
                 domain::repository::SessionDocumentsRepositories documents,
                 std::shared_ptr<domain::system::IEventEmitter> eventEmitter);

  // Writes the video to `outputPath`; returns when it is written, a step
  // failed, or the rendering was cancelled (the error is then
  // RenderingCancelled()). Nothing is left at the output path unless the
  // video is complete.
  [[nodiscard]] Status Execute(const std::string& outputPath);
  [[nodiscard]] Status Execute(const std::string& outputPath, const RenderOptions& options);

  // Stops the running rendering, if any: FFmpeg is stopped and every file it
  // made is removed. Safe from any thread.
  void Cancel();

  // How fast the last video (not a playback copy) that was completed was
  // made and how large it is; none before the first.
  [[nodiscard]] std::optional<domain::models::RenderingMeasure> LastMeasure();

 private:
  void emitProgress(const char* stage, int64_t done, int64_t total, double elapsed = 0,
                    double remaining = 0);
  [[nodiscard]] Status render(const std::string& outputPath, const RenderOptions& options);
  [[nodiscard]] Status writeSubtitles(render::RenderingWorkspace& workspace,
                                      const domain::models::SubtitleChoice& choice,
                                      const domain::models::ResourcesData& resources,
                                      const domain::models::TimelineData& timeline,
                                      const domain::models::ProjectSettingData& settings,
                                      render::EncodeOptions& encode);
  [[nodiscard]] Status streamToEncoder(const render::FrameSource& frames,
                                       const domain::models::VideoConfig& size, double duration,
                                       const std::string& soundTrackPath,
                                       const std::string& partialVideo,
                                       const render::EncodeOptions& encode,
                                       const std::function<Status()>& soundTrackReady,
                                       const render::FramesWritten& framesWritten);

  std::shared_ptr<render::IFrameCalculator> frameCalculator_;
  std::shared_ptr<render::IResourceManager> resourceManager_;
  std::shared_ptr<render::FrameMaker> frameMaker_;
  std::shared_ptr<render::VideoMaker> videoMaker_;
  std::shared_ptr<render::AudioMaker> audioMaker_;
  domain::repository::SessionDocumentsRepositories documents_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;

  std::atomic<bool> running_{false};
  domain::system::ProgressPurpose purpose_ =
      domain::system::ProgressPurpose::Render;  // of the running one
  std::atomic<bool> cancelled_{false};
  std::mutex streamMutex_;
  render::VideoStream* stream_ = nullptr;  // the running encoder, under streamMutex_
  std::optional<domain::models::RenderingMeasure> lastMeasure_;  // under streamMutex_
};

std::shared_ptr<VideoRendering> NewVideoRendering(
    std::shared_ptr<render::IFrameCalculator> frameCalculator,
    std::shared_ptr<render::IResourceManager> resourceManager,
    std::shared_ptr<render::FrameMaker> frameMaker, std::shared_ptr<render::VideoMaker> videoMaker,
    std::shared_ptr<render::AudioMaker> audioMaker,
    domain::repository::SessionDocumentsRepositories documents,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter);

// What a rendering of the project would cost at each quality: its frame
// count from the timeline's end at the project's rate, priced from the last
// rendering's measure when there is one, else sized by `sample` when given.
// Missing documents count as empty.
[[nodiscard]] std::vector<render::RenderingCost> EstimateRendering(
    const std::optional<domain::models::ProjectSettingData>& settings,
    const std::optional<domain::models::TimelineData>& timeline,
    const std::optional<domain::models::ProjectData>& project,
    const std::optional<render::SampledSize>& sample = std::nullopt);

}  // namespace zelk::usecase
