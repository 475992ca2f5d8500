// The preview of one 1920 × 1080 frame with three pictures and two text
// blocks, as scrubbing the timeline ruler asks for it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backend/domain/models/time_format.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/resource_manager.h"
#include "backend/usecase/frame_preview.h"
#include "bench/bench_scene.h"

namespace zelk::bench {
namespace {

BenchSession& Session() {
  static BenchSession session;
  return session;
}

std::shared_ptr<usecase::FramePreview> NewPreview(const BenchSession& session) {
  auto manager =
      render::NewResourceManager(session.dirProvider(), infrastructure::media::NewVideoDecoding());
  return usecase::NewFramePreview(
      render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
      FileResourcesRepository(session.folder()), FileTimelineRepository(session.folder()),
      FileProjectSettingsRepository(session.folder()));
}

using WriteScene = void (BenchSession::*)();

// The pictures were shown by the previous preview.
void PreviewWarm(benchmark::State& state, WriteScene write) {
  (Session().*write)();
  auto preview = NewPreview(Session());
  if (!preview->RenderFrame("00:00:01.000")) state.SkipWithError("preview failed");
  size_t bytes = 0;
  for (auto _ : state) {
    auto frame = preview->RenderFrame("00:00:01.000");
    bytes = frame ? frame->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["base64_bytes"] = static_cast<double>(bytes);
}

// The first preview of a session at `time`, once per iteration.
void TimeFirstPreviews(benchmark::State& state, const std::string& time) {
  for (auto _ : state) {
    state.PauseTiming();
    auto preview = NewPreview(Session());
    state.ResumeTiming();
    auto frame = preview->RenderFrame(time);
    if (!frame) state.SkipWithError(frame.error().Text().c_str());
  }
}

// Readies media as an import does; false (the benchmark skipped) when it fails.
bool Prepare(benchmark::State& state, const std::vector<std::string>& files) {
  auto manager = render::NewResourceManager(Session().dirProvider(),
                                            infrastructure::media::NewVideoDecoding());
  for (const std::string& file : files) {
    if (auto prepared = manager->PrepareMedia(file); !prepared) {
      state.SkipWithError(prepared.error().Text().c_str());
      return false;
    }
  }
  // The preview copies of clips are made in the background.
  manager->WaitForPreparedMedia();
  return true;
}

// Every picture is decoded: the first preview of a session.
void PreviewCold(benchmark::State& state, WriteScene write) {
  (Session().*write)();
  TimeFirstPreviews(state, "00:00:01.000");
}

// Three 1920 × 1080 pictures and two text blocks.
BENCHMARK_CAPTURE(PreviewWarm, scene, &BenchSession::WritePreviewScene)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(PreviewCold, scene, &BenchSession::WritePreviewScene)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);
// Three 12-megapixel phone photos, decoded reduced to the size they are drawn.
BENCHMARK_CAPTURE(PreviewWarm, phone_photos, &BenchSession::WritePhonePhotoScene)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(PreviewCold, phone_photos, &BenchSession::WritePhonePhotoScene)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// The phone photos readied at import (their reduced copies in the session's
// cache), then shown by a new preview each time.
void PreviewColdPrepared(benchmark::State& state) {
  Session().WritePhonePhotoScene();
  if (!Prepare(state, {"images/phone1.jpg", "images/phone2.jpg", "images/phone3.jpg"})) return;
  TimeFirstPreviews(state, "00:00:01.000");
}
BENCHMARK(PreviewColdPrepared)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// A 1080p clip over the whole 1080p frame, with a key frame every 250 frames
// (`range(0)` 0, the encoder's choice) or every second (1, as phones record).
ClipKeyFrames KeyFramesOf(const benchmark::State& state) {
  return state.range(0) == 0 ? ClipKeyFrames::Encoder : ClipKeyFrames::EverySecond;
}

// Readies the clip as its import does (key frame index, preview copy).
bool PrepareClip(benchmark::State& state, const std::string& clip) {
  return Prepare(state, {clip.substr(Session().resourcesDir().size() + 1)});
}

// The clip's preview copy in the session's cache.
std::string PreviewCopyOf(const std::string& clip) {
  return Session().folder() + "/cache/media/" + std::filesystem::path(clip).filename().string() +
         ".preview.nut";
}

// Readies the clip unless an earlier benchmark did.
bool ClipReadied(benchmark::State& state, const std::string& clip) {
  return std::filesystem::exists(PreviewCopyOf(clip)) || PrepareClip(state, clip);
}

// The import's readying of the clip: its key frame index and its preview copy
// (every frame a picture at the preview's size), and what the copy costs on disk.
void PrepareClipAtImport(benchmark::State& state) {
  const std::string clip = Session().WriteClipScene(KeyFramesOf(state));
  for (auto _ : state) {
    if (!PrepareClip(state, clip)) return;
  }
  std::error_code error;
  const auto bytes = std::filesystem::file_size(PreviewCopyOf(clip), error);
  state.counters["copy_MB"] = error ? 0 : static_cast<double>(bytes) / 1e6;
  state.counters["clip_MB"] = static_cast<double>(std::filesystem::file_size(clip, error)) / 1e6;
}
BENCHMARK(PrepareClipAtImport)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

// The first preview of the session at 30 s once the clip was readied at
// import: the preview copy opened, one seek, one small picture decoded.
void PreviewClipCold(benchmark::State& state) {
  const std::string clip = Session().WriteClipScene(KeyFramesOf(state));
  if (!ClipReadied(state, clip)) return;
  TimeFirstPreviews(state, "00:00:30.000");
}
BENCHMARK(PreviewClipCold)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// The same without the preview copy (a clip no larger than the preview, or
// one drawn larger than the copy): the decoder opened, a seek to the key
// frame before (from the index made at import), decoding on to 30 s.
void PreviewClipColdWithoutCopy(benchmark::State& state) {
  const std::string clip = Session().WriteClipScene(KeyFramesOf(state));
  if (!ClipReadied(state, clip)) return;
  const std::string copy = PreviewCopyOf(clip);
  std::filesystem::rename(copy, copy + ".aside");
  TimeFirstPreviews(state, "00:00:30.000");
  std::filesystem::rename(copy + ".aside", copy);
}
BENCHMARK(PreviewClipColdWithoutCopy)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

// Scrubbing forward through the readied clip in steps of `range(1)`
// milliseconds (one frame, or a second), from 10 s on.
void PreviewClipScrub(benchmark::State& state) {
  const std::string clip = Session().WriteClipScene(KeyFramesOf(state));
  if (!ClipReadied(state, clip)) return;
  auto preview = NewPreview(Session());
  int64_t at = 10'000;
  if (!preview->RenderFrame(domain::TimeFormat::FromMilliseconds(at).String()))
    state.SkipWithError("preview failed");
  for (auto _ : state) {
    at += state.range(1);
    if (at >= 59'000) at = 10'000;  // back to the start, rarely: once a run
    auto frame = preview->RenderFrame(domain::TimeFormat::FromMilliseconds(at).String());
    if (!frame) state.SkipWithError(frame.error().Text().c_str());
  }
}
BENCHMARK(PreviewClipScrub)
    ->ArgsProduct({{0, 1}, {33, 1000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace
}  // namespace zelk::bench
