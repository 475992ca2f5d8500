#include "backend/usecase/video_rendering.h"

#include <chrono>
#include <cstdio>
#include <future>

#include "backend/base/file.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/base/temp_folder.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/services/rendering/frame_writing.h"
#include "backend/domain/services/rendering/render_files.h"

namespace zelk::usecase {
namespace {

namespace rendering = domain::rendering;
using Clock = std::chrono::steady_clock;

// Reads one document of the session folder straight from its file.
template <class T>
Result<T> LoadDocument(const std::string& sessionFolder, const std::string& fileName) {
  auto text = ReadWholeFile(JoinPath(sessionFolder, fileName));
  if (!text) return FailWrap("failed to read " + fileName, text.error());
  auto document = domain::models::DecodeJson<T>(*text);
  if (!document) return FailWrap("failed to parse " + fileName, document.error());
  return std::move(*document);
}

std::string Format(const char* format, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// Collects the sound of the timeline: plain audio events and voiced speech.
std::vector<domain::models::AudioEvent> AudioEvents(const domain::models::TimelineData& timeline) {
  std::vector<domain::models::AudioEvent> events;
  for (const auto& event : timeline.Timeline) {
    if (event.Type == "audio" && event.Audio) {
      events.push_back(*event.Audio);
    } else if (event.Type == "text2speech" && event.Text2Speech && event.Text2Speech->Audio) {
      events.push_back(*event.Text2Speech->Audio);
    }
  }
  return events;
}

}  // namespace

VideoRendering::VideoRendering(std::shared_ptr<domain::rendering::IFrameCalculator> frameCalculator,
                               std::shared_ptr<domain::rendering::IResourceManager> resourceManager,
                               std::shared_ptr<domain::rendering::FrameMaker> frameMaker,
                               std::shared_ptr<domain::rendering::VideoMaker> videoMaker,
                               std::shared_ptr<domain::rendering::AudioMaker> audioMaker,
                               std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
                               std::shared_ptr<domain::system::IEventEmitter> eventEmitter)
    : frameCalculator_(std::move(frameCalculator)),
      resourceManager_(std::move(resourceManager)),
      frameMaker_(std::move(frameMaker)),
      videoMaker_(std::move(videoMaker)),
      audioMaker_(std::move(audioMaker)),
      sessionDirProvider_(std::move(sessionDirProvider)),
      eventEmitter_(std::move(eventEmitter)) {}

void VideoRendering::emitProgress(const char* stage, int64_t done, int64_t total, double elapsed, double remaining) {
  if (eventEmitter_) eventEmitter_->EmitRenderProgress({stage, done, total, elapsed, remaining, purpose_});
}

void VideoRendering::Cancel() {
  if (!running_) return;
  cancelled_ = true;
  std::lock_guard lock(streamMutex_);
  if (stream_) stream_->Abort();
}

Status VideoRendering::Execute(const std::string& outputPath) { return Execute(outputPath, RenderOptions{}); }

Status VideoRendering::Execute(const std::string& outputPath, const RenderOptions& options) {
  if (running_.exchange(true)) return Fail("a rendering is already running");
  cancelled_ = false;
  purpose_ = options.purpose;
  struct Finished {
    std::atomic<bool>& running;
    ~Finished() { running = false; }
  } finished{running_};
  auto rendered = render(outputPath, options);
  if (!rendered && Is(rendered.error(), rendering::RenderingCancelled())) {
    Log("動画レンダリングを中止しました: " + outputPath);
    emitProgress("cancelled", 0, 0);
  }
  return rendered;
}

Status VideoRendering::render(const std::string& outputPath, const RenderOptions& options) {
  const auto started = Clock::now();
  Log("動画レンダリングを開始します: " + outputPath);
  emitProgress("validating", 0, 1);
  auto sessionFolder = sessionDirProvider_->GetSessionFolderPath();
  if (!sessionFolder) return FailWrap("failed to get session directory", sessionFolder.error());

  Log("データファイルの読み込みを開始します");
  auto resources = LoadDocument<domain::models::ResourcesData>(*sessionFolder, "resources.json");
  if (!resources) return FailWrap("failed to load resources data", resources.error());
  auto timeline = LoadDocument<domain::models::TimelineData>(*sessionFolder, "timeline.json");
  if (!timeline) return FailWrap("failed to load timeline data", timeline.error());
  auto settings = LoadDocument<domain::models::ProjectSettingData>(*sessionFolder, "project-settings.json");
  if (!settings) return FailWrap("failed to load project settings data", settings.error());

  Log("リソースファイルの存在確認を開始します");
  if (auto valid = resourceManager_->ValidateResourcePaths(resources->resources); !valid) {
    return FailWrap("resource validation failed", valid.error());
  }

  Log("フレーム情報の計算を開始します");
  auto plan = rendering::PlanFrames(*frameCalculator_, *resources, *timeline, settings->video);
  if (!plan) return FailWrap("failed to calculate frames", plan.error());
  const int64_t frameCount = plan->frameCount;
  if (frameCount == 0) {
    return FailWrap("failed to generate video", Error("the timeline is empty: there is no frame to render"));
  }
  // The exact length of the content; the sound track lasts that long even
  // when the last frame starts a little earlier.
  const double duration =
      static_cast<double>(rendering::FrameCalculator::VideoEndMilliseconds(*timeline)) / 1000.0;
  emitProgress("validating", 1, 1);

  auto temp = rendering::NewRenderingFolder();
  if (!temp) return FailWrap("failed to create temporary directory", temp.error());
  const std::unique_ptr<TempFolder> tempFolder = std::move(*temp);
  Log("レンダリング用一時ディレクトリを作成しました: " + tempFolder->path());
  rendering::PartialOutput partial(outputPath, tempFolder->path().substr(tempFolder->path().size() - 6));

  // The sound track is mixed while the first frames are drawn.
  const std::vector<domain::models::AudioEvent> audioEvents = AudioEvents(*timeline);
  std::string audioPath;
  std::future<Status> mixdown;
  if (!audioEvents.empty()) {
    Log(Format("音声ファイルの生成を開始します (音声イベント数: %zu)", audioEvents.size()));
    emitProgress("audio", 0, 1);
    audioPath = JoinPath(tempFolder->path(), "audio.flac");
    mixdown = std::async(std::launch::async, [&] {
      return audioMaker_->GenerateAudio(audioEvents, resources->resources, duration, audioPath, &cancelled_);
    });
  } else {
    Log("音声イベントがないため、音声ファイルの生成をスキップします");
  }
  // Every way out waits for the mixdown: it writes into the temporary folder.
  struct MixdownWaiter {
    std::future<Status>& mixdown;
    ~MixdownWaiter() {
      if (mixdown.valid()) mixdown.wait();
    }
  } mixdownWaiter{mixdown};
  const auto soundTrack = [&]() -> Status {
    if (!mixdown.valid()) return Ok();
    Status mixed = mixdown.get();
    if (cancelled_) return std::unexpected(rendering::RenderingCancelled());
    if (!mixed) return FailWrap("failed to generate audio", mixed.error());
    emitProgress("audio", 1, 1);
    return Ok();
  };

  Log(Format("フレーム画像の生成を開始します (フレーム数: %lld)", static_cast<long long>(frameCount)));
  const rendering::FrameSource frames{*frameCalculator_, *frameMaker_, *plan, *resources, *timeline, *settings};
  const auto framesWritten = [&](int64_t written) {
    if (written % 10 != 0 && written != frameCount) return;
    Log(Format("フレーム画像生成進行状況: %lld/%lld", static_cast<long long>(written), static_cast<long long>(frameCount)));
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    const double remaining = elapsed / static_cast<double>(written) * static_cast<double>(frameCount - written);
    emitProgress("frames", written, frameCount, elapsed, remaining);
  };
  if (options.frameFiles || videoMaker_->PrefersFrameFiles()) {
    ZELK_TRY(soundTrack());
    emitProgress("frames", 0, frameCount);
    ZELK_TRY(rendering::WriteFrameFiles(frames, tempFolder->path(), cancelled_, framesWritten));
    Log("動画ファイルの生成を開始します");
    emitProgress("encoding", 0, 1);
    if (auto encoded = videoMaker_->GenerateVideo(tempFolder->path(), audioPath, *settings, duration, partial.path());
        !encoded) {
      return FailWrap("failed to generate video", encoded.error());
    }
  } else {
    // Frames are streamed in order to FFmpeg, which starts once the sound
    // track exists.
    const domain::models::VideoConfig size = options.size.value_or(settings->video);
    std::unique_ptr<rendering::VideoStream> stream;
    const auto open = [&]() -> Result<rendering::VideoStream*> {
      ZELK_TRY(soundTrack());
      Log("動画ファイルの生成を開始します");
      auto opened = videoMaker_->StartVideoStream(audioPath, size, duration, partial.path(), options.encode);
      if (!opened) return FailWrap("failed to generate video", opened.error());
      stream = std::move(*opened);
      {
        std::lock_guard lock(streamMutex_);
        stream_ = stream.get();
        if (cancelled_) stream->Abort();
      }
      emitProgress("frames", 0, frameCount);
      return stream.get();
    };
    Status streamed = rendering::StreamFrames(frames, size, open, cancelled_, framesWritten);
    const auto forget = [&] {
      std::lock_guard lock(streamMutex_);
      stream_ = nullptr;
    };
    if (!streamed) {
      if (stream) stream->Abort();
      forget();
      if (cancelled_) return std::unexpected(rendering::RenderingCancelled());
      return streamed;
    }
    emitProgress("encoding", 0, 1);
    Status finished = stream->Finish();
    forget();
    if (cancelled_) return std::unexpected(rendering::RenderingCancelled());
    if (!finished) return FailWrap("failed to generate video", finished.error());
  }
  if (cancelled_) return std::unexpected(rendering::RenderingCancelled());
  if (auto placed = partial.MoveIntoPlace(); !placed) return FailWrap("failed to generate video", placed.error());
  emitProgress("encoding", 1, 1, std::chrono::duration<double>(Clock::now() - started).count(), 0);
  Log("動画レンダリングが完了しました: " + outputPath);
  return Ok();
}

std::shared_ptr<VideoRendering> NewVideoRendering(
    std::shared_ptr<domain::rendering::IFrameCalculator> frameCalculator,
    std::shared_ptr<domain::rendering::IResourceManager> resourceManager,
    std::shared_ptr<domain::rendering::FrameMaker> frameMaker,
    std::shared_ptr<domain::rendering::VideoMaker> videoMaker,
    std::shared_ptr<domain::rendering::AudioMaker> audioMaker,
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter) {
  return std::make_shared<VideoRendering>(std::move(frameCalculator), std::move(resourceManager),
                                          std::move(frameMaker), std::move(videoMaker), std::move(audioMaker),
                                          std::move(sessionDirProvider), std::move(eventEmitter));
}

}  // namespace zelk::usecase
