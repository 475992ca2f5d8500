// Whole renderings beside the raw-encode limit: FFmpeg encoding the very same
// frames, fed raw from memory through a pipe with the same arguments. zelk
// can only come close to it; what it adds is drawing the frames and mixing
// the sound while FFmpeg encodes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "backend/base/file.h"
#include "backend/base/process.h"
#include "backend/base/temp_folder.h"
#include "backend/di/session_rendering.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/time_format.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/render/audio_maker.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/frame_pipeline.h"
#include "backend/render/resource_manager.h"
#include "backend/render/video_maker.h"
#include "backend/usecase/frame_preview.h"
#include "backend/usecase/playback_preparation.h"
#include "backend/usecase/video_rendering.h"
#include "bench/bench_scene.h"

namespace zelk::bench {
namespace {

namespace models = domain::models;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

BenchSession& Session() {
  static BenchSession session;
  return session;
}

// The bytes under a folder, links counted once.
uintmax_t FolderBytes(const std::string& folder) {
  uintmax_t bytes = 0;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) bytes += it->file_size(error);
  }
  return bytes;
}

// Renders in a child process so that its peak memory is its own, while the
// temporary folder's size is sampled.
struct RenderRun {
  bool ok = false;
  std::string error;
  double seconds = 0;
  long peakKilobytes = 0;
  uintmax_t peakTempBytes = 0;
};

// What a child process reported: whether its work succeeded, its error and
// its peak memory.
struct ChildRun {
  bool ok = false;
  std::string error;
  long peakKilobytes = 0;
};

// Runs `work` (answering an error text, empty for success) in a child
// process, so that its peak memory is its own; `whileWaiting` runs in this
// process meanwhile, told when the child has ended.
using Waiting = std::function<void(const std::atomic<bool>& ended)>;
ChildRun RunInChild(const std::function<std::string()>& work, const Waiting& whileWaiting = {}) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {false, "pipe failed"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    const std::string failure = work();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::string report = std::to_string(usage.ru_maxrss) + "\n" + failure;
    if (::write(pipeFds[1], report.data(), report.size()) < 0) ::_exit(3);
    ::_exit(failure.empty() ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::atomic<bool> ended{false};
  std::thread waiting([&] {
    if (whileWaiting) whileWaiting(ended);
  });
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ended = true;
  waiting.join();
  ChildRun run;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const size_t newline = report.find('\n');
  run.peakKilobytes = std::atol(report.substr(0, newline).c_str());
  if (newline != std::string::npos) run.error = report.substr(newline + 1);
  return run;
}

RenderRun RenderInChild(const BenchSession& session, const std::string& output, bool frameFiles) {
  const std::string tempRoot = session.folder() + "/temp";
  std::filesystem::create_directories(tempRoot);
  const auto start = Clock::now();
  RenderRun run;
  const ChildRun child = RunInChild(
      [&]() -> std::string {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("MORVANE_TEMP_DIR", tempRoot.c_str(), 1);
        auto result = di::RenderSessionVideo(session.dirProvider(), FixedAppSettings(""), nullptr,
                                             output, {.frameFiles = frameFiles});
        return result ? "" : result.error().Text();
      },
      [&](const std::atomic<bool>& ended) {
        while (!ended) {
          run.peakTempBytes = std::max(run.peakTempBytes, FolderBytes(tempRoot));
          std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
      });
  run.seconds = Seconds(Clock::now() - start);
  run.ok = child.ok;
  run.error = child.error;
  run.peakKilobytes = child.peakKilobytes;
  return run;
}

// Previews a frame every half second up to `seconds` in a child process, as
// scrubbing the ruler does.
ChildRun PreviewsInChild(const BenchSession& session, double seconds) {
  return RunInChild([&]() -> std::string {
    auto manager = render::NewResourceManager(session.dirProvider(),
                                              infrastructure::media::NewVideoDecoding());
    auto preview = usecase::NewFramePreview(
        render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
        FileResourcesRepository(session.folder()), FileTimelineRepository(session.folder()),
        FileProjectSettingsRepository(session.folder()));
    for (int64_t at = 0; at < static_cast<int64_t>(seconds * 1000); at += 500) {
      if (auto frame = preview->RenderFrame(domain::TimeFormat::FromMilliseconds(at).String());
          !frame) {
        return frame.error().Text();
      }
    }
    return "";
  });
}

// The raw-encode limit: the scene's distinct frames drawn into memory first
// and its sound track mixed (neither timed), then FFmpeg started with the
// arguments of a rendering and fed the frames from memory, repeats included.
Result<double> RawEncodeLimit(const BenchSession& session, const std::string& output) {
  const auto resources = *models::DecodeJson<models::ResourcesData>(
      ReadWholeFile(session.folder() + "/resources.json").value_or(""));
  const auto timeline = *models::DecodeJson<models::TimelineData>(
      ReadWholeFile(session.folder() + "/timeline.json").value_or(""));
  const auto settings = *models::DecodeJson<models::ProjectSettingData>(
      ReadWholeFile(session.folder() + "/project-settings.json").value_or(""));
  auto manager =
      render::NewResourceManager(session.dirProvider(), infrastructure::media::NewVideoDecoding());
  auto calculator = render::NewFrameCalculator(manager);
  render::FrameMaker maker(manager);
  auto plan = render::PlanFrames(*calculator, resources, timeline, settings.video);
  if (!plan) return std::unexpected(plan.error());
  std::vector<render::Canvas> drawn;
  for (size_t run = 0; run < plan->runCount(); ++run) {
    auto frame =
        calculator->CalculateFrame(plan->runStarts[run], resources, timeline, settings.video);
    if (!frame) return std::unexpected(frame.error());
    auto canvas = maker.DrawFrame(*frame, settings.video.width, settings.video.height,
                                  settings.video.width, settings.video.height);
    if (!canvas) return std::unexpected(canvas.error());
    drawn.push_back(std::move(*canvas));
  }
  auto temp = TempFolder::Create(session.folder(), "limit-");
  if (!temp) return std::unexpected(temp.error());
  const std::string audio = (*temp)->path() + "/audio.flac";
  std::vector<models::AudioEvent> events;
  for (const auto& event : timeline.timeline) {
    if (event.type == "audio" && event.audio) events.push_back(*event.audio);
  }
  const double duration =
      static_cast<double>(render::FrameCalculator::VideoEndMilliseconds(timeline)) / 1000.0;
  auto appSettings = FixedAppSettings("");
  if (auto mixed = render::AudioMaker(session.dirProvider(), appSettings)
                       .GenerateAudio(events, resources.resources, duration, audio);
      !mixed) {
    return std::unexpected(mixed.error());
  }
  render::VideoMaker videoMaker(appSettings);
  const auto start = Clock::now();
  auto stream = videoMaker.StartVideoStream(audio, settings.video, duration, output, {});
  if (!stream) return std::unexpected(stream.error());
  for (size_t run = 0; run < plan->runCount(); ++run) {
    for (int64_t i = 0; i < plan->runLength(run); ++i) {
      ZELK_TRY((*stream)->WriteFrame(drawn[run].data(), drawn[run].stride()));
    }
  }
  ZELK_TRY((*stream)->Finish());
  return Seconds(Clock::now() - start);
}

void Report(benchmark::State& state, const char* name, const RenderRun& run, int64_t frames) {
  state.SetIterationTime(run.seconds);
  state.counters["zelk_s"] = run.seconds;
  state.counters["ms_per_frame"] = 1000.0 * run.seconds / static_cast<double>(frames);
  state.counters["peak_MB"] = static_cast<double>(run.peakKilobytes) / 1024.0;
  state.counters["temp_peak_MB"] = static_cast<double>(run.peakTempBytes) / (1024.0 * 1024.0);
  std::printf("%s: zelk %.2f s (%.2f ms a frame), peak %.0f MB, temporary folder at most %.1f MB\n",
              name, run.seconds, 1000.0 * run.seconds / static_cast<double>(frames),
              run.peakKilobytes / 1024.0,
              static_cast<double>(run.peakTempBytes) / (1024.0 * 1024.0));
}

int64_t FrameCount(const BenchSession& session) {
  const auto timeline = *models::DecodeJson<models::TimelineData>(
      ReadWholeFile(session.folder() + "/timeline.json").value_or(""));
  const auto settings = *models::DecodeJson<models::ProjectSettingData>(
      ReadWholeFile(session.folder() + "/project-settings.json").value_or(""));
  return render::FrameCalculator::FrameCount(
      render::FrameCalculator::VideoEndMilliseconds(timeline), settings.video.fps);
}

// Whether the raw-encode limit of the same frames is measured beside the
// rendering (it holds every distinct frame in memory, so only for short
// scenes).
enum class Limit { Skip, Measure };

// Renders the session's scene once per iteration and reports its figures,
// and its ratio to the raw-encode limit when asked.
void RenderScene(benchmark::State& state, const BenchSession& session, const std::string& name,
                 const std::string& output, bool frameFiles, Limit limit) {
  const int64_t frames = FrameCount(session);
  for (auto _ : state) {
    const RenderRun run = RenderInChild(session, output, frameFiles);
    if (!run.ok) {
      state.SkipWithError(("rendering failed: " + run.error).c_str());
      return;
    }
    Report(state, name.c_str(), run, frames);
    if (limit == Limit::Measure) {
      auto raw = RawEncodeLimit(session, session.folder() + "/limit.mp4");
      if (!raw) {
        state.SkipWithError(("raw-encode limit failed: " + raw.error().Text()).c_str());
        return;
      }
      state.counters["limit_s"] = *raw;
      state.counters["ratio"] = run.seconds / *raw;
      std::printf("%s: raw-encode limit %.2f s, ratio %.3f\n", name.c_str(), *raw,
                  run.seconds / *raw);
    }
    std::fflush(stdout);
  }
}

// The scene rendered whole: arguments are width, height, fps, minutes and
// whether the raw-encode limit is measured too (it holds every distinct frame
// in memory, so only for one-minute scenes).
void BM_Render(benchmark::State& state) {
  const int64_t width = state.range(0), height = state.range(1), fps = state.range(2);
  const int minutes = static_cast<int>(state.range(3));
  BenchSession& session = Session();
  session.WriteScene(width, height, fps, minutes);
  char name[96];
  std::snprintf(name, sizeof name, "render %d min %lldx%lld at %lld fps", minutes,
                static_cast<long long>(width), static_cast<long long>(height),
                static_cast<long long>(fps));
  RenderScene(state, session, name, session.folder() + "/zelk.mp4", false,
              state.range(4) != 0 ? Limit::Measure : Limit::Skip);
}
BENCHMARK(BM_Render)
    ->Args({1280, 720, 5, 1, 1})
    ->Args({1280, 720, 30, 1, 1})
    ->Args({1920, 1080, 30, 1, 1})
    ->Args({1280, 720, 30, 10, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The minute with a transition every 3 s (720p, 30 fps) beside the
// raw-encode limit of the same frames: every frame of a transition is drawn
// anew, the frames between them repeat.
void BM_RenderTransitions(benchmark::State& state) {
  BenchSession& session = Session();
  session.WriteTransitionScene();
  RenderScene(state, session, "render 1 min 1280x720 at 30 fps, a transition every 3 s",
              session.folder() + "/transitions.mp4", false, Limit::Measure);
}
BENCHMARK(BM_RenderTransitions)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A minute of a 1080p 30 fps H.264 clip over the whole 1080p 30 fps frame,
// beside FFmpeg alone decoding the clip and encoding it with the arguments of
// a rendering (its sound included).
void BM_RenderClip(benchmark::State& state) {
  BenchSession& session = Session();
  const std::string clip = session.WriteClipScene();
  const int64_t frames = FrameCount(session);
  for (auto _ : state) {
    const RenderRun run = RenderInChild(session, session.folder() + "/clip-render.mp4", false);
    if (!run.ok) {
      state.SkipWithError(("rendering failed: " + run.error).c_str());
      return;
    }
    Report(state, "render 1 min of a 1080p30 clip at 1920x1080, 30 fps", run, frames);
    const auto start = Clock::now();
    auto alone = RunProcess("ffmpeg",
                            {"-hide_banner", "-nostdin", "-v", "error", "-i", clip, "-c:v",
                             "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-t",
                             "60.000", "-y", session.folder() + "/clip-ffmpeg.mp4"},
                            {.capture = OutputCapture::Combined, .timeout = std::nullopt});
    const double ffmpeg = Seconds(Clock::now() - start);
    if (!alone) {
      state.SkipWithError(("ffmpeg alone failed: " + alone.error().Text()).c_str());
      return;
    }
    state.counters["ffmpeg_s"] = ffmpeg;
    state.counters["ratio"] = run.seconds / ffmpeg;
    std::printf("render 1 min of a 1080p30 clip: FFmpeg alone %.2f s, ratio %.3f\n", ffmpeg,
                run.seconds / ffmpeg);
    std::fflush(stdout);
  }
}
BENCHMARK(BM_RenderClip)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Peak memory with several clips: 4 s at 1280 × 720 and 30 fps showing 1, 4
// or 8 copies of the 1080p clip at once (`range(0)`), or 8 one after another
// (`range(1)` 1). Each clip on screen has a decoder of its own; one that has
// left the screen is closed, so 8 in turn should cost what 1 does. The
// previews (a frame every half second, in a process of their own) likewise.
void BM_ClipsMemory(benchmark::State& state) {
  BenchSession& session = Session();
  const int count = static_cast<int>(state.range(0));
  const ClipsShown shown = state.range(1) == 0 ? ClipsShown::AllAtOnce : ClipsShown::InTurn;
  session.WriteClipsScene(count, shown);
  const std::string what = std::to_string(count) +
                           (shown == ClipsShown::AllAtOnce ? " clips at once" : " clips in turn");
  for (auto _ : state) {
    const RenderRun run = RenderInChild(session, session.folder() + "/clips.mp4", false);
    if (!run.ok) {
      state.SkipWithError(("rendering failed: " + run.error).c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    const ChildRun previews = PreviewsInChild(session, 4.0);
    if (!previews.ok) {
      state.SkipWithError(("preview failed: " + previews.error).c_str());
      return;
    }
    state.counters["render_peak_MB"] = static_cast<double>(run.peakKilobytes) / 1024.0;
    state.counters["preview_peak_MB"] = static_cast<double>(previews.peakKilobytes) / 1024.0;
    std::printf("%s: render %.2f s, peak %.0f MB; previews peak %.0f MB\n", what.c_str(),
                run.seconds, static_cast<double>(run.peakKilobytes) / 1024.0,
                static_cast<double>(previews.peakKilobytes) / 1024.0);
    std::fflush(stdout);
  }
}
BENCHMARK(BM_ClipsMemory)
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The one-minute 720p scene at 5 fps through frame files, for comparison.
void BM_RenderFrameFiles(benchmark::State& state) {
  BenchSession& session = Session();
  session.WriteScene(1280, 720, 5, 1);
  RenderScene(state, session, "render 1 min 1280x720 at 5 fps through frame files",
              session.folder() + "/files.mp4", true, Limit::Skip);
}
BENCHMARK(BM_RenderFrameFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// 200 distinct 12-megapixel photos, a second each, at 720p: memory must not
// grow with the number of pictures.
void BM_RenderPhotoSlideshow(benchmark::State& state) {
  BenchSession& session = Session();
  session.WriteSlideshow(200);
  RenderScene(state, session, "render a slideshow of 200 12-megapixel photos at 1280x720, 5 fps",
              session.folder() + "/slides.mp4", false, Limit::Skip);
}
BENCHMARK(BM_RenderPhotoSlideshow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The preview panel's Play: the first one makes the playback copy of the
// one-minute 720p scene at 5 fps; the second finds it.
void BM_PlaybackCopy(benchmark::State& state) {
  BenchSession& session = Session();
  session.WriteScene(1280, 720, 5, 1);
  auto manager =
      render::NewResourceManager(session.dirProvider(), infrastructure::media::NewVideoDecoding());
  auto appSettings = FixedAppSettings("");
  std::error_code ignored;
  for (auto _ : state) {
    std::filesystem::remove_all(session.folder() + "/cache", ignored);
    const auto documents =
        infrastructure::repository::NewSessionDocumentsRepositories(session.dirProvider());
    auto playback = usecase::NewPlaybackPreparation(
        documents,
        usecase::NewVideoRendering(
            render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
            render::NewVideoMaker(appSettings),
            render::NewAudioMaker(session.dirProvider(), appSettings), documents, nullptr));
    const auto start = Clock::now();
    auto first = playback->PreparePlayback();
    const double made = Seconds(Clock::now() - start);
    const auto again = Clock::now();
    auto second = playback->PreparePlayback();
    const double found = Seconds(Clock::now() - again);
    if (!first || !second || !first->made || second->made) {
      state.SkipWithError(first ? "the copy was not found again" : first.error().Text().c_str());
      return;
    }
    state.SetIterationTime(made);
    state.counters["first_play_s"] = made;
    state.counters["cached_play_s"] = found;
    std::printf("play 1 min 720p at 5 fps: first %.2f s (copy made), cached %.3f s\n", made, found);
    std::fflush(stdout);
  }
}
BENCHMARK(BM_PlaybackCopy)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zelk::bench
