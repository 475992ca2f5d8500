// The quality presets on the one-minute 1080p scene at 30 fps: the time of a
// whole rendering, the size of the video and its SSIM against the frames as
// drawn (every second's first frame, both in the video's 4:2:0). These are
// the figures the rendering panel's estimates scale from.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "backend/base/file.h"
#include "backend/base/process.h"
#include "backend/di/session_rendering.h"
#include "backend/domain/models/json_codec.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/render_quality.h"
#include "backend/render/resource_manager.h"
#include "bench/bench_scene.h"

namespace zelk::bench {
namespace {

namespace models = domain::models;
using Clock = std::chrono::steady_clock;

// Every 30th frame is the first of each second at 30 fps, so the one-minute scene gives 60
// samples: frames 0, 30, …, 1770. The same step feeds the select filter in SampledSsim, which
// keeps drawn and encoded frames paired.
constexpr int64_t kSampleEvery = 30;  // frames: one a second

// The function-local statics write the 1080p one-minute scene only on the first call, so all three
// presets render the same session folder.
BenchSession& Session() {
  static BenchSession session;
  static const bool written = [] {
    session.WriteScene(1920, 1080, 30, 1);
    return true;
  }();
  (void)written;
  return session;
}

// The file must hold a decodable T, because the decoded result is dereferenced without a check; an
// unreadable file is decoded as an empty text.
template <typename T>
T Document(const std::string& file) {
  return *models::DecodeJson<T>(ReadWholeFile(file).value_or(""));
}

// Draws every sampled frame of the scene into `folder` as Sample001.png, ...
Status DrawSamples(const BenchSession& session, const std::string& folder) {
  const auto resources = Document<models::ResourcesData>(session.folder() + "/resources.json");
  const auto timeline = Document<models::TimelineData>(session.folder() + "/timeline.json");
  const auto settings =
      Document<models::ProjectSettingData>(session.folder() + "/project-settings.json");
  auto manager =
      render::NewResourceManager(session.dirProvider(), infrastructure::media::NewVideoDecoding());
  auto calculator = render::NewFrameCalculator(manager);
  render::FrameMaker maker(manager);
  const int64_t frames = render::FrameCalculator::FrameCount(
      render::FrameCalculator::VideoEndMilliseconds(timeline), settings.video.fps);
  std::filesystem::create_directories(folder);
  // `number` is the frame index and `sample` counts from 1, so Sample001.png is frame 0 and
  // Sample002.png is frame 30, in the order the image sequence is read back.
  for (int64_t number = 0, sample = 1; number < frames; number += kSampleEvery, ++sample) {
    auto frame = calculator->CalculateFrame(number, resources, timeline, settings.video);
    if (!frame) return std::unexpected(frame.error());
    // 32 bytes hold "/Sample", the digits of any long long, ".png" and the terminator.
    char name[32];
    std::snprintf(name, sizeof name, "/Sample%03lld.png", static_cast<long long>(sample));
    ZELK_TRY(maker.GenerateFrame(*frame, settings, folder + name));
  }
  return Ok();
}

// The SSIM of the video's sampled frames against the drawn ones.
Result<double> SampledSsim(const std::string& video, const std::string& samples) {
  // select keeps frames whose index n is divisible by 30. settb=1 with setpts=N gives both streams
  // their index as timestamp, so ssim pairs the k-th kept frame with the k-th PNG. Both are
  // converted to yuv420p so they are compared in the video's chroma layout. The doubled backslash
  // escapes the comma inside the expression.
  const std::string filter =
      "[0:v]select='not(mod(n\\," + std::to_string(kSampleEvery) +
      "))',settb=1,setpts=N,format=yuv420p[a];[1:v]settb=1,setpts=N,format=yuv420p[b];[a][b]ssim";
  // Output is captured combined because the ssim summary is logged at info level, not as output;
  // "-f null -" discards the filtered frames.
  auto run = RunProcess("ffmpeg",
                        {"-v", "info", "-nostats", "-i", video, "-i", samples + "/Sample%03d.png",
                         "-lavfi", filter, "-f", "null", "-"},
                        {.capture = OutputCapture::Combined, .timeout = std::nullopt});
  if (!run) return std::unexpected(run.error());
  std::smatch match;
  // Captures the number after "All:" on the summary line, the SSIM averaged over all planes.
  static const std::regex all(R"(SSIM .* All:([0-9.]+))");
  if (!std::regex_search(run->output, match, all))
    return Fail("ffmpeg gave no SSIM: " + run->output);
  return std::stod(match[1]);
}

void BM_QualityPreset(benchmark::State& state) {
  // range(0) holds the Quality enum's integer value, as registered by the Args below.
  const auto quality = static_cast<render::Quality>(state.range(0));
  const std::string name(render::QualityName(quality));
  BenchSession& session = Session();
  const std::string samples = session.folder() + "/samples";
  // Samples are drawn only when the folder is absent, so the first preset draws them and the later
  // presets reuse them.
  if (!std::filesystem::exists(samples)) {
    if (auto drawn = DrawSamples(session, samples); !drawn) {
      state.SkipWithError(("drawing the samples failed: " + drawn.error().Text()).c_str());
      return;
    }
  }
  const std::string output = session.folder() + "/" + name + ".mp4";
  for (auto _ : state) {
    // Only RenderSessionVideo is inside the timed span; the SSIM run and the size check are not
    // counted.
    const auto start = Clock::now();
    auto rendered = di::RenderSessionVideo(session.dirProvider(), FixedAppSettings(""), nullptr,
                                           output, {.quality = quality});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!rendered) {
      state.SkipWithError(("rendering failed: " + rendered.error().Text()).c_str());
      return;
    }
    auto ssim = SampledSsim(output, samples);
    if (!ssim) {
      state.SkipWithError(ssim.error().Text().c_str());
      return;
    }
    // Megabytes here are decimal, 10^6 bytes.
    const double megabytes = static_cast<double>(std::filesystem::file_size(output)) / 1e6;
    state.SetIterationTime(seconds);
    state.counters["render_s"] = seconds;
    state.counters["size_MB"] = megabytes;
    state.counters["ssim"] = *ssim;
    std::printf("quality %s, 1 min 1920x1080 at 30 fps: %.1f s, %.2f MB, SSIM %.4f\n", name.c_str(),
                seconds, megabytes, *ssim);
    std::fflush(stdout);
  }
}
BENCHMARK(BM_QualityPreset)
    ->Arg(static_cast<int>(render::Quality::Draft))
    ->Arg(static_cast<int>(render::Quality::Standard))
    ->Arg(static_cast<int>(render::Quality::High))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zelk::bench
