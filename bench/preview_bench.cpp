// The preview of one 1920 × 1080 frame with three pictures and two text
// blocks, as scrubbing the timeline ruler asks for it.
#include <benchmark/benchmark.h>

#include "backend/domain/services/rendering/frame_calculator.h"
#include "backend/domain/services/rendering/frame_maker.h"
#include "backend/domain/services/rendering/resource_manager.h"
#include "backend/usecase/frame_preview.h"
#include "bench/bench_scene.h"

namespace zelk::bench {
namespace {

BenchSession& Session() {
  static BenchSession session;
  return session;
}

std::shared_ptr<usecase::FramePreview> NewPreview(const BenchSession& session) {
  auto manager = domain::rendering::NewResourceManager(session.dirProvider());
  return usecase::NewFramePreview(domain::rendering::NewFrameCalculator(manager), manager,
                                  domain::rendering::NewFrameMaker(manager), FileResourcesRepository(session.folder()),
                                  FileTimelineRepository(session.folder()),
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

// Every picture is decoded: the first preview of a session.
void PreviewCold(benchmark::State& state, WriteScene write) {
  (Session().*write)();
  for (auto _ : state) {
    state.PauseTiming();
    auto preview = NewPreview(Session());
    state.ResumeTiming();
    auto frame = preview->RenderFrame("00:00:01.000");
    if (!frame) state.SkipWithError(frame.error().Text().c_str());
  }
}

// Three 1920 × 1080 pictures and two text blocks.
BENCHMARK_CAPTURE(PreviewWarm, scene, &BenchSession::WritePreviewScene)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(PreviewCold, scene, &BenchSession::WritePreviewScene)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
// Three 12-megapixel phone photos, decoded reduced to the size they are drawn.
BENCHMARK_CAPTURE(PreviewWarm, phone_photos, &BenchSession::WritePhonePhotoScene)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(PreviewCold, phone_photos, &BenchSession::WritePhonePhotoScene)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace
}  // namespace zelk::bench
