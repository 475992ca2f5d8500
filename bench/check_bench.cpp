// The timeline check on many captions on show at once, as a model could write
// them: each caption laid over the ones before it, so that every caption
// overlaps every other. The check runs as the page runs it, with the frames
// drawn for the contrast check.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "backend/checks/timeline_check.h"
#include "backend/domain/models/timeline_builder.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "tests/support/fixed_pictures.h"

namespace zelk::bench {
namespace {

namespace models = domain::models;

// `count` captions over ten seconds, each starting a little after the one
// before and lasting until the end, all in the middle of a 720p frame.
models::TimelineData OverlappingCaptions(int64_t count) {
  models::TimelineData timeline;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t start = i * 5000 / count;
    timeline.timeline.push_back(
        models::build::TextEvent(domain::TimeFormat::FromMilliseconds(start).String(),
                                 "00:00:10.000", "Caption number " + std::to_string(i)));
  }
  return timeline;
}

void CheckOverlappingCaptions(benchmark::State& state) {
  auto pictures = std::make_shared<test_support::FixedPictures>();
  render::FrameCalculator calculator(pictures);
  render::FrameMaker maker(pictures);
  checks::CheckContext context{.calculator = calculator, .frameMaker = &maker};
  context.present = [](const models::Resource&) { return true; };
  const models::TimelineData timeline = OverlappingCaptions(state.range(0));
  const models::ProjectSettingData settings{.video = {.width = 1280, .height = 720, .fps = 30}};
  size_t problems = 0;
  for (auto _ : state) {
    auto found = checks::CheckTimeline(context, {}, timeline, settings);
    if (!found) {
      state.SkipWithError(found.error().Text().c_str());
      return;
    }
    problems = found->size();
  }
  state.counters["problems"] = static_cast<double>(problems);
}
BENCHMARK(CheckOverlappingCaptions)->Arg(2000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace zelk::bench
