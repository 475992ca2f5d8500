#include "backend/usecase/video_rendering.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/domain/models/json_codec.h"

namespace zelk::usecase {
namespace {

using domain::models::Frame;

Result<std::string> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("open " + path + ": " + std::strerror(errno));
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return Fail("read " + path + ": " + std::strerror(error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Reads one document of the session folder straight from its file.
template <class T>
Result<T> LoadDocument(const std::string& sessionFolder, const std::string& fileName) {
  auto text = ReadWholeFile(JoinPath(sessionFolder, fileName));
  if (!text) return FailWrap("failed to read " + fileName, text.error());
  auto document = domain::models::DecodeJson<T>(*text);
  if (!document) return FailWrap("failed to parse " + fileName, document.error());
  return std::move(*document);
}

// The rendering's private working folder, removed with its content on every
// way out once it exists.
class TempDirectory {
 public:
  static Result<std::unique_ptr<TempDirectory>> Create() {
    std::string base;
    if (const char* configured = std::getenv("MORVANE_TEMP_DIR"); configured && *configured) {
      base = configured;
    } else if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
      base = tmp;
    } else {
      base = "/tmp";
    }
    std::string pattern = JoinPath(base, "morvane-XXXXXX");
    // mkdtemp picks a new random name and creates it with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) {
      return Fail("failed to create temp directory: mkdir " + pattern + ": " + std::strerror(errno));
    }
    return std::unique_ptr<TempDirectory>(new TempDirectory(std::move(pattern)));
  }
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  explicit TempDirectory(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

std::string FrameFileName(int64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "Frame%02lld.png", static_cast<long long>(number));
  return name;
}

// Two frames draw the same picture when their elements agree in everything
// the drawing reads.
bool SameDrawing(const Frame& a, const Frame& b) {
  if (a.Elements.size() != b.Elements.size()) return false;
  for (size_t i = 0; i < a.Elements.size(); ++i) {
    const auto& x = a.Elements[i];
    const auto& y = b.Elements[i];
    if (x.PicturePath != y.PicturePath || !(x.DrawPosition == y.DrawPosition) || x.Width != y.Width ||
        x.Height != y.Height || x.ZIndex != y.ZIndex || !(x.Size == y.Size) ||
        domain::rendering::DrawnWidthFraction(x) != domain::rendering::DrawnWidthFraction(y) ||
        !(x.Anchor == y.Anchor) || x.TextContent != y.TextContent || x.TextStyle != y.TextStyle) {
      return false;
    }
  }
  return true;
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

void VideoRendering::emitProgress(const char* stage, int64_t done, int64_t total) {
  if (eventEmitter_) eventEmitter_->EmitRenderProgress({stage, done, total});
}

Status VideoRendering::Execute(const std::string& outputPath) {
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
  auto frames = frameCalculator_->CalculateFrames(*resources, *timeline, settings->video);
  if (!frames) return FailWrap("failed to calculate frames", frames.error());
  const auto frameCount = static_cast<int64_t>(frames->size());
  // The exact length of the content; the sound track lasts that long even
  // when the last frame starts a little earlier.
  const double duration =
      frameCount == 0 ? 0.0
                      : static_cast<double>(domain::rendering::FrameCalculator::VideoEndMilliseconds(*timeline)) / 1000.0;
  emitProgress("validating", 1, 1);

  auto temp = TempDirectory::Create();
  if (!temp) return FailWrap("failed to create temporary directory", temp.error());
  const std::unique_ptr<TempDirectory> tempDirectory = std::move(*temp);
  Log("レンダリング用一時ディレクトリを作成しました: " + tempDirectory->path());

  std::vector<domain::models::AudioEvent> audioEvents;
  for (const auto& event : timeline->Timeline) {
    if (event.Type == "audio" && event.Audio) {
      audioEvents.push_back(*event.Audio);
    } else if (event.Type == "text2speech" && event.Text2Speech && event.Text2Speech->Audio) {
      audioEvents.push_back(*event.Text2Speech->Audio);
    }
  }
  std::string audioPath;
  if (!audioEvents.empty()) {
    Log(Format("音声ファイルの生成を開始します (音声イベント数: %zu)", audioEvents.size()));
    emitProgress("audio", 0, 1);
    audioPath = JoinPath(tempDirectory->path(), "audio.flac");
    if (auto mixed = audioMaker_->GenerateAudio(audioEvents, resources->resources, duration, audioPath); !mixed) {
      return FailWrap("failed to generate audio", mixed.error());
    }
    emitProgress("audio", 1, 1);
  } else {
    Log("音声イベントがないため、音声ファイルの生成をスキップします");
  }

  Log(Format("フレーム画像の生成を開始します (フレーム数: %lld)", static_cast<long long>(frameCount)));
  emitProgress("frames", 0, frameCount);
  ZELK_TRY(drawFrames(*frames, *settings, tempDirectory->path()));

  Log("動画ファイルの生成を開始します");
  emitProgress("encoding", 0, 1);
  if (auto encoded = videoMaker_->GenerateVideo(tempDirectory->path(), audioPath, *settings, duration, outputPath); !encoded) {
    return FailWrap("failed to generate video", encoded.error());
  }
  emitProgress("encoding", 1, 1);
  Log("動画レンダリングが完了しました: " + outputPath);
  return Ok();
}

Status VideoRendering::drawFrames(const std::vector<Frame>& frames, const domain::models::ProjectSettingData& settings,
                                  const std::string& folder) {
  const auto frameCount = static_cast<int64_t>(frames.size());
  if (frameCount == 0) return Ok();

  // A run is a frame that must be drawn followed by the frames that repeat it;
  // one worker handles a whole run, so a repeat's source file always exists.
  std::vector<int64_t> runStarts;
  for (int64_t i = 0; i < frameCount; ++i) {
    if (i == 0 || !SameDrawing(frames[i - 1], frames[i])) runStarts.push_back(i);
  }
  runStarts.push_back(frameCount);
  const size_t runCount = runStarts.size() - 1;

  // Each worker holds one canvas at a time, so memory stays bounded by the
  // number of cores whatever the video's length.
  const size_t workers =
      std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), runCount));
  std::atomic<size_t> nextRun{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  int64_t done = 0;
  int64_t failedFrame = -1;
  Error failure;

  const auto finishFrame = [&] {
    std::lock_guard lock(mutex);
    ++done;
    if (done % 10 == 0 || done == frameCount) {
      Log(Format("フレーム画像生成進行状況: %lld/%lld", static_cast<long long>(done),
                 static_cast<long long>(frameCount)));
      emitProgress("frames", done, frameCount);
    }
  };
  const auto fail = [&](int64_t index, const Error& error) {
    std::lock_guard lock(mutex);
    if (failedFrame < 0 || index < failedFrame) {
      failedFrame = index;
      failure = error;
    }
    failed = true;
  };
  const auto work = [&] {
    for (;;) {
      const size_t run = nextRun.fetch_add(1);
      if (run >= runCount || failed) return;
      const int64_t first = runStarts[run];
      const std::string firstPath = JoinPath(folder, FrameFileName(first + 1));
      // Memory running out while drawing ends this rendering, not the program.
      Status drawn = Ok();
      try {
        drawn = frameMaker_->GenerateFrame(frames[first], settings, firstPath);
      } catch (const std::bad_alloc&) {
        drawn = Fail("out of memory");
      }
      if (!drawn) {
        fail(first, drawn.error());
        return;
      }
      finishFrame();
      for (int64_t i = first + 1; i < runStarts[run + 1]; ++i) {
        if (auto linked = LinkOrCopy(firstPath, JoinPath(folder, FrameFileName(i + 1))); !linked) {
          fail(i, linked.error());
          return;
        }
        finishFrame();
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (auto& thread : threads) thread.join();
  if (failedFrame >= 0) {
    return FailWrap(Format("failed to generate frame %lld", static_cast<long long>(failedFrame + 1)), failure);
  }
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

Status RenderSessionVideo(std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider,
                          std::shared_ptr<domain::repository::AppSettingsRepository> appSettings,
                          std::shared_ptr<domain::system::IEventEmitter> eventEmitter,
                          const std::string& outputPath) {
  namespace rendering = domain::rendering;
  auto resourceManager = rendering::NewResourceManager(sessionDirProvider);
  auto videoRendering = NewVideoRendering(rendering::NewFrameCalculator(resourceManager), resourceManager,
                                     rendering::NewFrameMaker(resourceManager), rendering::NewVideoMaker(appSettings),
                                     rendering::NewAudioMaker(sessionDirProvider, appSettings), sessionDirProvider,
                                     std::move(eventEmitter));
  return videoRendering->Execute(outputPath);
}

}  // namespace zelk::usecase
