// A one-minute 1280 × 720 video rendered whole, beside FFmpeg's own encoding
// of the same frame files with the same arguments (the floor).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "backend/base/process.h"
#include "backend/usecase/video_rendering.h"
#include "bench/bench_scene.h"

namespace zelk::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// FFmpeg as the rendering sees it, except that before encoding it keeps a
// hard-linked copy of the working folder so the floor can encode the very same
// files afterwards.
std::string WriteKeepingWrapper(const std::string& folder, const std::string& keep) {
  const std::string path = folder + "/ffmpeg-keep.sh";
  std::ofstream(path) << "#!/bin/sh\n"
                         "if [ \"$1\" = \"-framerate\" ]; then rm -rf '" << keep << "'; cp -al \"$(dirname \"$4\")\" '"
                      << keep << "'; fi\n"
                         "exec ffmpeg \"$@\"\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

// Renders in a child process so that its peak memory is its own.
struct RenderRun {
  bool ok = false;
  std::string error;
  double seconds = 0;
  long peakKilobytes = 0;
};

RenderRun RenderInChild(const BenchSession& session, const std::string& ffmpeg, const std::string& output) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {false, "pipe failed"};
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    auto result = usecase::RenderSessionVideo(session.dirProvider(), FixedAppSettings(ffmpeg), nullptr, output);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::string report = std::to_string(usage.ru_maxrss) + "\n" + (result ? "" : result.error().Text());
    if (::write(pipeFds[1], report.data(), report.size()) < 0) ::_exit(3);
    ::_exit(result ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  RenderRun run;
  run.seconds = Seconds(Clock::now() - start);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const size_t newline = report.find('\n');
  run.peakKilobytes = std::atol(report.substr(0, newline).c_str());
  if (newline != std::string::npos) run.error = report.substr(newline + 1);
  return run;
}

void BM_RenderMinute720p(benchmark::State& state) {
  static BenchSession session;
  const int fps = static_cast<int>(state.range(0));
  session.WriteMinuteScene(fps);
  const std::string keep = session.folder() + "/kept-frames";
  const std::string wrapper = WriteKeepingWrapper(session.folder(), keep);
  for (auto _ : state) {
    const RenderRun run = RenderInChild(session, wrapper, session.folder() + "/zelk.mp4");
    if (!run.ok) {
      state.SkipWithError(("rendering failed: " + run.error).c_str());
      return;
    }
    state.SetIterationTime(run.seconds);

    // The floor: FFmpeg alone on the same files with the same arguments.
    std::vector<std::string> arguments = {"-framerate", std::to_string(fps), "-i", keep + "/Frame%02d.png"};
    const bool audio = std::filesystem::exists(keep + "/audio.flac");
    if (audio) arguments.insert(arguments.end(), {"-i", keep + "/audio.flac"});
    arguments.insert(arguments.end(), {"-s", "1280x720", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    if (audio) arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "192k"});
    arguments.insert(arguments.end(), {"-y", session.folder() + "/floor.mp4"});
    const auto floorStart = Clock::now();
    auto floor = RunProcess("ffmpeg", arguments, {.capture = OutputCapture::Combined, .timeout = std::nullopt});
    const double floorSeconds = Seconds(Clock::now() - floorStart);
    if (!floor) {
      state.SkipWithError(("floor encoding failed: " + floor.error().Text()).c_str());
      return;
    }
    size_t frames = 0, distinct = 0, bytes = 0;
    std::set<ino_t> inodes;
    for (const auto& entry : std::filesystem::directory_iterator(keep)) {
      if (entry.path().extension() != ".png") continue;
      ++frames;
      struct stat info {};
      ::stat(entry.path().c_str(), &info);
      if (inodes.insert(info.st_ino).second) bytes += static_cast<size_t>(info.st_size), ++distinct;
    }
    state.counters["zelk_s"] = run.seconds;
    state.counters["floor_s"] = floorSeconds;
    state.counters["ratio"] = run.seconds / floorSeconds;
    state.counters["peak_MB"] = static_cast<double>(run.peakKilobytes) / 1024.0;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["drawn"] = static_cast<double>(distinct);
    state.counters["png_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("render 60 s 720p at %d fps: zelk %.2f s, ffmpeg floor %.2f s, ratio %.3f, peak %.0f MB, %zu frames "
                "(%zu drawn, %.1f MB of PNG)\n",
                fps, run.seconds, floorSeconds, run.seconds / floorSeconds, run.peakKilobytes / 1024.0, frames,
                distinct, bytes / (1024.0 * 1024.0));
    std::fflush(stdout);
  }
}
BENCHMARK(BM_RenderMinute720p)->Arg(5)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zelk::bench
