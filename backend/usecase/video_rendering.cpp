/*
 * Runs one rendering of a session into a video file. Execute refuses a second concurrent run.
 * render loads and checks the three documents, plans the frames, and writes subtitles and mixes
 * sound in a temporary workspace. It then either writes frame files for the video maker or streams
 * frames to an encoder, and at the end moves the video into place. Cancel sets cancelled_, which
 * the mixer and frame writers read, and aborts the live encoder through stream_; streamMutex_
 * guards stream_ and lastMeasure_.
 */
#include "backend/usecase/video_rendering.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "backend/base/file.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/domain/models/event_resources.h"
#include "backend/render/frame_writing.h"
#include "backend/render/render_files.h"
#include "backend/render/sound_track.h"
#include "backend/render/subtitles.h"

namespace zelk::usecase {
namespace {

using Clock = std::chrono::steady_clock;

// The three documents a rendering reads; each must be there.
struct SessionDocuments {
  domain::models::ResourcesData resources;
  domain::models::TimelineData timeline;
  domain::models::ProjectSettingData settings;
};

// One document through its repository, failing when it cannot be read or is missing.
template <class Repository>
auto LoadRequired(Repository& repository, const char* failure, const char* fileName)
    -> Result<typename decltype(repository.Load())::value_type::value_type> {
  // The return type unwraps Result and then optional, so a repository whose Load gives
  // Result<optional<TimelineData>> makes this answer Result<TimelineData>.
  auto document = ZELK_TRY_WRAP(repository.Load(), failure);
  // An empty optional becomes an error naming the file, such as "timeline.json is missing",
  // wrapped with the same failure text as a read error.
  if (!document) return FailWrap(failure, Error(std::string(fileName) + " is missing"));
  return std::move(*document);
}

// Loads in the order resources, timeline, settings and stops at the first one that fails or is
// missing, so the later ones are not read.
Result<SessionDocuments> LoadSessionDocuments(
    const domain::repository::SessionDocumentsRepositories& repositories) {
  Log(LogLevel::Info, "データファイルの読み込みを開始します");
  auto resources = ZELK_TRY(
      LoadRequired(*repositories.resources, "failed to load resources data", "resources.json"));
  auto timeline = ZELK_TRY(
      LoadRequired(*repositories.timeline, "failed to load timeline data", "timeline.json"));
  auto settings = ZELK_TRY(LoadRequired(
      *repositories.settings, "failed to load project settings data", "project-settings.json"));
  return SessionDocuments{std::move(resources), std::move(timeline), std::move(settings)};
}

// snprintf writes into a fixed 512-byte buffer, so longer text is cut to 511 characters and still
// ends with a terminator.
std::string Format(const char* format, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

}  // namespace

VideoRendering::VideoRendering(std::shared_ptr<render::IFrameCalculator> frameCalculator,
                               std::shared_ptr<render::IResourceManager> resourceManager,
                               std::shared_ptr<render::FrameMaker> frameMaker,
                               std::shared_ptr<render::VideoMaker> videoMaker,
                               std::shared_ptr<render::AudioMaker> audioMaker,
                               domain::repository::SessionDocumentsRepositories documents,
                               std::shared_ptr<domain::system::IEventEmitter> eventEmitter)
    : frameCalculator_(std::move(frameCalculator)),
      resourceManager_(std::move(resourceManager)),
      frameMaker_(std::move(frameMaker)),
      videoMaker_(std::move(videoMaker)),
      audioMaker_(std::move(audioMaker)),
      documents_(std::move(documents)),
      eventEmitter_(std::move(eventEmitter)) {}

// Progress is dropped when there is no emitter. purpose_, set by Execute, tags each event so that
// listeners can tell a video from a playback copy.
void VideoRendering::emitProgress(const char* stage, int64_t done, int64_t total, double elapsed,
                                  double remaining) {
  if (eventEmitter_)
    eventEmitter_->EmitRenderProgress({stage, done, total, elapsed, remaining, purpose_});
}

// Does nothing unless a run is active. The flag is set before the lock is taken, so a stream
// opened later in streamToEncoder sees it and aborts itself, and a stream that is already live is
// aborted here.
void VideoRendering::Cancel() {
  if (!running_) return;
  cancelled_ = true;
  std::lock_guard lock(streamMutex_);
  if (stream_) stream_->Abort();
}

namespace {

// Refuses a timeline that names a resource the project no longer has: the
// video would silently lack it.
Status CheckNothingMissing(const domain::models::TimelineData& timeline,
                           const domain::models::ResourcesData& resources) {
  // Checks every id that each event names against the project's resources, with a linear search
  // for each id. The first unknown id fails; for example, event 3 naming r9 gives "event 3 uses
  // the resource r9, which is not in the project".
  for (size_t index = 0; index < timeline.timeline.size(); ++index) {
    for (const std::string& id : domain::models::ResourceIdsOf(timeline.timeline[index])) {
      const bool known = std::ranges::any_of(
          resources.resources,
          [&](const domain::models::Resource& resource) { return resource.id == id; });
      if (!known) {
        return Fail(codes::ResourceMissing,
                    "event " + std::to_string(index) + " uses the resource " + id +
                        ", which is not in the project",
                    {{"path", id}});
      }
    }
  }
  return Ok();
}

}  // namespace

Status VideoRendering::Execute(const std::string& outputPath) {
  return Execute(outputPath, RenderOptions{});
}

// The value is copied under streamMutex_, which render also holds while it writes it. It stays
// empty until a video run finishes with a known size and nonzero time and duration.
std::optional<domain::models::RenderingMeasure> VideoRendering::LastMeasure() {
  std::lock_guard lock(streamMutex_);
  return lastMeasure_;
}

Status VideoRendering::writeSubtitles(render::RenderingWorkspace& workspace,
                                      const domain::models::SubtitleChoice& choice,
                                      const domain::models::ResourcesData& resources,
                                      const domain::models::TimelineData& timeline,
                                      const domain::models::ProjectSettingData& settings,
                                      render::EncodeOptions& encode) {
  // When no subtitle format is asked for, the cues are not even computed.
  if (!choice.srt && !choice.vtt && !choice.track) return Ok();
  auto cues = ZELK_TRY_WRAP(render::SubtitleCues(*frameCalculator_, resources, timeline, settings),
                            "failed to make the subtitles");
  Log(LogLevel::Info, Format("Writing the subtitles (%zu cues)", cues.size()));
  if (choice.srt) ZELK_TRY(workspace.WriteCompanion(".srt", render::SrtText(cues)));
  if (choice.vtt) ZELK_TRY(workspace.WriteCompanion(".vtt", render::VttText(cues)));
  // A track without a cue would be an empty stream that players stumble on.
  if (choice.track && !cues.empty()) {
    const std::string track = JoinPath(workspace.folder(), "subtitles.ass");
    ZELK_TRY_WRAP(WriteFileAtomically(track, render::TrackText(cues), 0600),
                  "failed to write the subtitle track");
    // encode is changed in place, so the caller's EncodeOptions carry the subtitle track into the
    // encoding step.
    encode.subtitles = {track, render::SubtitleLanguage(cues, videoMaker_->InterfaceLanguage())};
  }
  return Ok();
}

Status VideoRendering::Execute(const std::string& outputPath, const RenderOptions& options) {
  // exchange sets running_ and returns its old value, so a second concurrent call fails with
  // ProjectBusy and leaves the first run alone.
  if (running_.exchange(true)) {
    return Fail(codes::ProjectBusy, "a rendering is already running", {{"activity", "rendering"}});
  }
  // The flag is cleared at the start of each run, so a Cancel left from an earlier run does not
  // stop this one.
  cancelled_ = false;
  purpose_ = options.purpose;
  // The guard clears running_ on every return path, including errors that render returns.
  struct Finished {
    std::atomic<bool>& running;
    ~Finished() { running = false; }
  } finished{running_};
  auto rendered = render(outputPath, options);
  // Only cancellation is logged and reported here; every other result goes back unchanged.
  if (!rendered && Is(rendered.error(), render::RenderingCancelled())) {
    Log(LogLevel::Info, "Video rendering cancelled: " + outputPath);
    emitProgress("cancelled", 0, 0);
  }
  return rendered;
}

Status VideoRendering::render(const std::string& outputPath, const RenderOptions& options) {
  const auto started = Clock::now();
  Log(LogLevel::Info, "動画レンダリングを開始します: " + outputPath);
  emitProgress("validating", 0, 1);
  // Missing or unreadable documents stop the run before any workspace is made.
  auto documents = ZELK_TRY(LoadSessionDocuments(documents_));
  const auto& [resources, timeline, settings] = documents;

  Log(LogLevel::Info, "リソースファイルの存在確認を開始します");
  ZELK_TRY_WRAP(resourceManager_->ValidateResourcePaths(resources.resources),
                "resource validation failed");
  // A playback copy shows what the preview shows; a video may not lose a
  // part unasked.
  if (options.purpose == domain::system::ProgressPurpose::Render && !options.allowMissing) {
    // allowMissing lets a video skip this check; a playback run never makes it.
    ZELK_TRY(CheckNothingMissing(timeline, resources));
  }

  // A video has its project's quality and subtitles (or those asked for this
  // once); a playback copy is encoded as asked and has neither.
  const bool video = options.purpose == domain::system::ProgressPurpose::Render;
  const domain::models::RenderSettings stored =
      settings.render.value_or(domain::models::RenderSettings{});
  // Quality is taken from this run's option, then from the stored name if it parses, then
  // Standard. For example, a stored name that does not parse gives Standard.
  const render::Quality quality = options.quality.value_or(
      render::ParseQuality(stored.quality).value_or(render::Quality::Standard));
  // Subtitles follow the same order for a video. A playback copy gets an empty choice, so
  // writeSubtitles does nothing for it.
  const domain::models::SubtitleChoice subtitles =
      video
          ? options.subtitles.value_or(stored.subtitles.value_or(domain::models::SubtitleChoice{}))
          : domain::models::SubtitleChoice{};
  render::EncodeOptions encode = options.encode;
  // A video takes the encoding of its quality and keeps only fastStart from the caller. A playback
  // copy uses the caller's options whole.
  if (video) {
    encode = render::EncodeOptionsFor(quality);
    encode.fastStart = options.encode.fastStart;
  }

  Log(LogLevel::Info, "フレーム情報の計算を開始します");
  // The same extras go to planning and to the FrameSource, so the plan and the drawn frames agree.
  const render::FrameExtras extras = render::ExtrasOf(settings);
  auto plan = ZELK_TRY_WRAP(
      render::PlanFrames(*frameCalculator_, resources, timeline, settings.video, extras),
      "failed to calculate frames");
  // Plan warnings are only logged; they never stop the run.
  for (const std::string& warning : plan.warnings) Log(LogLevel::Warning, warning);
  std::vector<domain::models::ClipSound> clipSounds = ZELK_TRY_WRAP(
      frameCalculator_->ClipSounds(resources, timeline), "failed to calculate frames");
  const int64_t frameCount = plan.frameCount;
  // An empty plan fails before the workspace is opened, so no temporary folder is left behind.
  if (frameCount == 0) {
    return FailWrap(
        "failed to generate video",
        Error(codes::RenderEmptyTimeline, "the timeline is empty: there is no frame to render"));
  }
  // The exact length of the content; the sound track lasts that long even
  // when the last frame starts a little earlier.
  const double duration =
      static_cast<double>(render::FrameCalculator::VideoEndMilliseconds(timeline)) / 1000.0;
  emitProgress("validating", 1, 1);

  // The video is written to the workspace's partialVideo, and it replaces the output only through
  // MoveVideoIntoPlace at the end.
  auto workspace = ZELK_TRY_WRAP(render::RenderingWorkspace::Open(outputPath),
                                 "failed to create temporary directory");
  Log(LogLevel::Info, "レンダリング用一時ディレクトリを作成しました: " + workspace->folder());
  // Subtitles are written before any sound or frame work, and encode may gain a subtitle track
  // here.
  ZELK_TRY(writeSubtitles(*workspace, subtitles, resources, timeline, settings, encode));

  // The sound track is mixed while the first frames are drawn.
  std::vector<domain::models::AudioEvent> sound = render::SoundOf(timeline);
  if (!sound.empty() || !clipSounds.empty()) {
    Log(LogLevel::Info, Format("音声ファイルの生成を開始します (音声イベント数: %zu)",
                               sound.size() + clipSounds.size()));
    emitProgress("audio", 0, 1);
  } else {
    Log(LogLevel::Info, "音声イベントがないため、音声ファイルの生成をスキップします");
  }
  // The mix watches cancelled_, so Cancel reaches it too. Its file is audio.flac in the workspace.
  render::SoundTrackMix soundTrack(*audioMaker_, std::move(sound), std::move(clipSounds),
                                   resources.resources, duration,
                                   JoinPath(workspace->folder(), "audio.flac"), cancelled_,
                                   render::MixOptionsOf(timeline, settings));
  // Once the mix is no longer pending this returns Ok at once. Cancellation is checked before the
  // mix result, so a cancelled run reports cancellation even when the mix also failed.
  const auto soundTrackReady = [&]() -> Status {
    if (!soundTrack.Pending()) return Ok();
    Status mixed = soundTrack.Finish();
    if (cancelled_) return std::unexpected(render::RenderingCancelled());
    if (!mixed) return FailWrap("failed to generate audio", mixed.error());
    emitProgress("audio", 1, 1);
    return Ok();
  };

  Log(LogLevel::Info, Format("フレーム画像の生成を開始します (フレーム数: %lld)",
                             static_cast<long long>(frameCount)));
  const render::FrameSource frames{*frameCalculator_, *frameMaker_, plan,  resources,
                                   timeline,          settings,     extras};
  // Reports on every tenth frame and on the last one, such as 10, 20, …, 90 and 95 of 95. The time
  // remaining scales the time per frame so far by the frames left: 20 frames in 4 s with 80 left
  // gives 16 s.
  const auto framesWritten = [&](int64_t written) {
    if (written % 10 != 0 && written != frameCount) return;
    Log(LogLevel::Info,
        Format("フレーム画像生成進行状況: %lld/%lld", static_cast<long long>(written),
               static_cast<long long>(frameCount)));
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    const double remaining =
        elapsed / static_cast<double>(written) * static_cast<double>(frameCount - written);
    emitProgress("frames", written, frameCount, elapsed, remaining);
  };
  // On the frame-file path the sound must be complete before any frame is written, and encoding
  // starts only after every frame file exists.
  if (options.frameFiles || videoMaker_->PrefersFrameFiles()) {
    ZELK_TRY(soundTrackReady());
    emitProgress("frames", 0, frameCount);
    ZELK_TRY(render::WriteFrameFiles(frames, workspace->folder(), cancelled_, framesWritten));
    Log(LogLevel::Info, "動画ファイルの生成を開始します");
    emitProgress("encoding", 0, 1);
    ZELK_TRY_WRAP(videoMaker_->GenerateVideo(workspace->folder(), soundTrack.path(), settings,
                                             duration, workspace->partialVideo(), encode),
                  "failed to generate video");
  } else {
    // The stream path may draw at a size asked for this run; the frame-file path always uses the
    // project's video settings.
    const domain::models::VideoConfig size = options.size.value_or(settings.video);
    ZELK_TRY(streamToEncoder(frames, size, duration, soundTrack.path(), workspace->partialVideo(),
                             encode, soundTrackReady, framesWritten));
  }
  // Checked after both paths, so a cancelled run never moves a video into place.
  if (cancelled_) return std::unexpected(render::RenderingCancelled());
  // The user's video is theirs to share as any file they make; a playback
  // copy stays private like the rest of the data folder.
  const mode_t mode =
      options.purpose == domain::system::ProgressPurpose::Playback ? 0600 : UserFileMode();
  // The size is read from the partial file before the move. A failed read only skips the measure
  // and does not fail the run.
  std::error_code sizeError;
  const auto bytes = std::filesystem::file_size(workspace->partialVideo(), sizeError);
  ZELK_TRY_WRAP(workspace->MoveVideoIntoPlace(mode), "failed to generate video");
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // A measure needs a video run, a known size, and nonzero time and duration, which keeps both
  // divisions finite. Standard quality is stored as an empty name.
  if (video && !sizeError && seconds > 0 && duration > 0) {
    std::lock_guard lock(streamMutex_);
    lastMeasure_ = domain::models::RenderingMeasure{
        .quality =
            quality == render::Quality::Standard ? "" : std::string(render::QualityName(quality)),
        .width = settings.video.width,
        .height = settings.video.height,
        .fps = settings.video.fps,
        .framesPerSecond = static_cast<double>(frameCount) / seconds,
        .bytesPerSecond = static_cast<double>(bytes) / duration};
  }
  // The last progress event carries the total seconds and zero time remaining.
  emitProgress("encoding", 1, 1, seconds, 0);
  Log(LogLevel::Info, "動画レンダリングが完了しました: " + outputPath);
  return Ok();
}

// Frames are streamed in order to FFmpeg, which starts once the first frame
// is drawn and the sound track exists. The running encoder is known to
// Cancel while it runs.
Status VideoRendering::streamToEncoder(const render::FrameSource& frames,
                                       const domain::models::VideoConfig& size, double duration,
                                       const std::string& soundTrackPath,
                                       const std::string& partialVideo,
                                       const render::EncodeOptions& encode,
                                       const std::function<Status()>& soundTrackReady,
                                       const render::FramesWritten& framesWritten) {
  // stream owns the encoder for this call. stream_ is only a pointer that Cancel borrows, and
  // forget clears it before stream is destroyed.
  std::unique_ptr<render::VideoStream> stream;
  // StreamFrames calls open when it needs the encoder. The sound track is finished first because
  // the encoder is started with its path.
  const auto open = [&]() -> Result<render::VideoStream*> {
    ZELK_TRY(soundTrackReady());
    Log(LogLevel::Info, "動画ファイルの生成を開始します");
    stream = ZELK_TRY_WRAP(
        videoMaker_->StartVideoStream(soundTrackPath, size, duration, partialVideo, encode),
        "failed to generate video");
    {
      std::lock_guard lock(streamMutex_);
      stream_ = stream.get();
      // A Cancel that came before stream_ was set found nothing to abort, so the flag is checked
      // again under the lock.
      if (cancelled_) stream->Abort();
    }
    emitProgress("frames", 0, frames.plan.frameCount);
    return stream.get();
  };
  Status streamed = render::StreamFrames(frames, size, open, cancelled_, framesWritten);
  const auto forget = [&] {
    std::lock_guard lock(streamMutex_);
    stream_ = nullptr;
  };
  // On failure the encoder is aborted if it was opened, and a cancelled run reports cancellation
  // instead of the stream's error.
  if (!streamed) {
    if (stream) stream->Abort();
    forget();
    if (cancelled_) return std::unexpected(render::RenderingCancelled());
    return streamed;
  }
  emitProgress("encoding", 0, 1);
  // Finish is called while stream_ is still set, so Cancel can still abort it during that call;
  // forget clears stream_ afterwards.
  Status finished = stream->Finish();
  forget();
  if (cancelled_) return std::unexpected(render::RenderingCancelled());
  if (!finished) return FailWrap("failed to generate video", finished.error());
  return Ok();
}

std::shared_ptr<VideoRendering> NewVideoRendering(
    std::shared_ptr<render::IFrameCalculator> frameCalculator,
    std::shared_ptr<render::IResourceManager> resourceManager,
    std::shared_ptr<render::FrameMaker> frameMaker, std::shared_ptr<render::VideoMaker> videoMaker,
    std::shared_ptr<render::AudioMaker> audioMaker,
    domain::repository::SessionDocumentsRepositories documents,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter) {
  return std::make_shared<VideoRendering>(
      std::move(frameCalculator), std::move(resourceManager), std::move(frameMaker),
      std::move(videoMaker), std::move(audioMaker), std::move(documents), std::move(eventEmitter));
}

// Counts frames from the timeline's end at the project's fps. Absent settings use a default
// VideoConfig, and an absent timeline counts zero frames. The project's last rendering measure is
// passed when there is one.
std::vector<render::RenderingCost> EstimateRendering(
    const std::optional<domain::models::ProjectSettingData>& settings,
    const std::optional<domain::models::TimelineData>& timeline,
    const std::optional<domain::models::ProjectData>& project,
    const std::optional<render::SampledSize>& sample) {
  const domain::models::VideoConfig video =
      settings ? settings->video : domain::models::VideoConfig{};
  const int64_t frames = render::FrameCalculator::FrameCount(
      timeline ? render::FrameCalculator::VideoEndMilliseconds(*timeline) : 0, video.fps);
  return render::EstimateRenderingCosts(frames, video,
                                        project ? project->lastRendering : std::nullopt, sample);
}

}  // namespace zelk::usecase
