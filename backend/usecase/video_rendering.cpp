#include "backend/usecase/video_rendering.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "backend/base/file.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/base/temp_folder.h"
#include "backend/domain/models/json_codec.h"

namespace zelk::usecase {
namespace {

namespace rendering = domain::rendering;
using domain::models::Frame;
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

std::string FrameFileName(int64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "Frame%02lld.png", static_cast<long long>(number));
  return name;
}

// Gives a repeated frame its file without drawing it again.
Status LinkOrCopy(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return Ok();
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return Fail("copy " + from + " to " + to + ": " + error.message());
  return Ok();
}

std::string Format(const char* format, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// The file FFmpeg writes: beside the output, hidden, with the output's
// extension (which chooses the container). It becomes the output only once
// the video is complete, so a failed or cancelled rendering never leaves a
// broken video, nor destroys an earlier one at that path.
class PartialOutput {
 public:
  PartialOutput(const std::string& outputPath, const std::string& tag) : outputPath_(outputPath) {
    const std::filesystem::path output(outputPath);
    path_ = (output.parent_path() / ("." + output.stem().string() + ".partial-" + tag + output.extension().string()))
                .string();
  }
  ~PartialOutput() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PartialOutput(const PartialOutput&) = delete;
  PartialOutput& operator=(const PartialOutput&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] Status MoveIntoPlace() {
    std::error_code error;
    std::filesystem::rename(path_, outputPath_, error);
    if (error) return Fail("rename " + path_ + " to " + outputPath_ + ": " + error.message());
    path_.clear();
    return Ok();
  }

 private:
  std::string outputPath_;
  std::string path_;
};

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

// Frames drawn ahead of the encoder: enough to keep every core busy, few
// enough that memory does not grow with the video.
size_t DrawingWindow() { return std::max(4u, 2 * std::thread::hardware_concurrency()); }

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

  const char* configured = std::getenv("MORVANE_TEMP_DIR");
  auto temp = TempFolder::Create(configured ? configured : "", "morvane-");
  if (!temp) {
    return FailWrap("failed to create temporary directory", Error("failed to create temp directory: " + temp.error().Text()));
  }
  const std::unique_ptr<TempFolder> tempFolder = std::move(*temp);
  Log("レンダリング用一時ディレクトリを作成しました: " + tempFolder->path());
  PartialOutput partial(outputPath, tempFolder->path().substr(tempFolder->path().size() - 6));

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
  if (options.frameFiles || videoMaker_->PrefersFrameFiles()) {
    ZELK_TRY(soundTrack());
    emitProgress("frames", 0, frameCount);
    ZELK_TRY(drawFrameFiles(*plan, *resources, *timeline, *settings, tempFolder->path(), started));
    Log("動画ファイルの生成を開始します");
    emitProgress("encoding", 0, 1);
    if (auto encoded = videoMaker_->GenerateVideo(tempFolder->path(), audioPath, *settings, duration, partial.path());
        !encoded) {
      return FailWrap("failed to generate video", encoded.error());
    }
  } else {
    // Frames are drawn on every core and streamed in order to FFmpeg, which
    // starts once the sound track exists.
    const domain::models::VideoConfig size = options.size.value_or(settings->video);
    std::unique_ptr<rendering::VideoStream> stream;
    int64_t written = 0;
    const auto work = [&](size_t run, rendering::FramePipeline::Slot& slot) -> Status {
      const int64_t number = plan->runStarts[run];
      auto frame = frameCalculator_->CalculateFrame(number, *resources, *timeline, settings->video);
      if (!frame) return FailWrap(Format("failed to generate frame %lld", static_cast<long long>(number + 1)), frame.error());
      auto canvas = frameMaker_->DrawFrame(*frame, settings->video.width, settings->video.height, size.width, size.height);
      if (!canvas) return FailWrap(Format("failed to generate frame %lld", static_cast<long long>(number + 1)), canvas.error());
      slot.canvas = std::move(*canvas);
      return Ok();
    };
    const auto deliver = [&](size_t run, rendering::FramePipeline::Slot& slot) -> Status {
      if (!stream) {
        ZELK_TRY(soundTrack());
        Log("動画ファイルの生成を開始します");
        auto started = videoMaker_->StartVideoStream(audioPath, size, duration, partial.path(), options.encode);
        if (!started) return FailWrap("failed to generate video", started.error());
        stream = std::move(*started);
        {
          std::lock_guard lock(streamMutex_);
          stream_ = stream.get();
          if (cancelled_) stream->Abort();
        }
        emitProgress("frames", 0, frameCount);
      }
      const rendering::Canvas& canvas = *slot.canvas;
      for (int64_t i = 0; i < plan->runLength(run); ++i) {
        if (auto sent = stream->WriteFrame(canvas.data(), canvas.stride()); !sent) {
          if (cancelled_) return std::unexpected(rendering::RenderingCancelled());
          // FFmpeg stopped reading: its own words say why.
          Status ended = stream->Finish();
          return FailWrap("failed to generate video", ended ? sent.error() : ended.error());
        }
        ++written;
        if (written % 10 == 0 || written == frameCount) {
          Log(Format("フレーム画像生成進行状況: %lld/%lld", static_cast<long long>(written),
                     static_cast<long long>(frameCount)));
          const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
          const double remaining = elapsed / static_cast<double>(written) * static_cast<double>(frameCount - written);
          emitProgress("frames", written, frameCount, elapsed, remaining);
        }
      }
      return Ok();
    };
    Status streamed = rendering::FramePipeline::Run(*plan, work, deliver, cancelled_, DrawingWindow());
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

Status VideoRendering::drawFrameFiles(const rendering::FramePlan& plan, const domain::models::ResourcesData& resources,
                                      const domain::models::TimelineData& timeline,
                                      const domain::models::ProjectSettingData& settings, const std::string& folder,
                                      std::chrono::steady_clock::time_point started) {
  const int64_t frameCount = plan.frameCount;
  int64_t done = 0;
  // Workers draw and write the first frame of a run; the repeats become links
  // to it, in order.
  const auto work = [&](size_t run, rendering::FramePipeline::Slot&) -> Status {
    const int64_t number = plan.runStarts[run];
    auto frame = frameCalculator_->CalculateFrame(number, resources, timeline, settings.video);
    if (!frame) return FailWrap(Format("failed to generate frame %lld", static_cast<long long>(number + 1)), frame.error());
    if (auto drawn = frameMaker_->GenerateFrame(*frame, settings, JoinPath(folder, FrameFileName(number + 1))); !drawn) {
      return FailWrap(Format("failed to generate frame %lld", static_cast<long long>(number + 1)), drawn.error());
    }
    return Ok();
  };
  const auto deliver = [&](size_t run, rendering::FramePipeline::Slot&) -> Status {
    const int64_t first = plan.runStarts[run];
    const std::string firstPath = JoinPath(folder, FrameFileName(first + 1));
    for (int64_t i = first; i < first + plan.runLength(run); ++i) {
      if (i > first) {
        if (auto linked = LinkOrCopy(firstPath, JoinPath(folder, FrameFileName(i + 1))); !linked) {
          return FailWrap(Format("failed to generate frame %lld", static_cast<long long>(i + 1)), linked.error());
        }
      }
      ++done;
      if (done % 10 == 0 || done == frameCount) {
        Log(Format("フレーム画像生成進行状況: %lld/%lld", static_cast<long long>(done), static_cast<long long>(frameCount)));
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        emitProgress("frames", done, frameCount, elapsed,
                     elapsed / static_cast<double>(done) * static_cast<double>(frameCount - done));
      }
    }
    return Ok();
  };
  return rendering::FramePipeline::Run(plan, work, deliver, cancelled_, DrawingWindow());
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

Status RenderSessionVideo(std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
                          std::shared_ptr<domain::repository::AppSettingsRepository> appSettings,
                          std::shared_ptr<domain::system::IEventEmitter> eventEmitter, const std::string& outputPath,
                          const RenderOptions& options,
                          const std::function<void(std::shared_ptr<VideoRendering>)>& started) {
  auto resourceManager = rendering::NewResourceManager(sessionDirProvider);
  auto videoRendering = NewVideoRendering(rendering::NewFrameCalculator(resourceManager), resourceManager,
                                          rendering::NewFrameMaker(resourceManager),
                                          rendering::NewVideoMaker(appSettings),
                                          rendering::NewAudioMaker(sessionDirProvider, appSettings), sessionDirProvider,
                                          std::move(eventEmitter));
  if (started) started(videoRendering);
  return videoRendering->Execute(outputPath, options);
}

}  // namespace zelk::usecase
