// Drawing a 720p frame and writing it as PNG with each compression choice.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>

#include "backend/render/frame_maker.h"
#include "backend/render/png_writer.h"
#include "bench/bench_scene.h"
#include "tests/support/fixed_pictures.h"

namespace zelk::bench {
namespace {

using render::EncodePng;
using render::PngOptions;

// Built on the first call only (a function-local static) and shared by every PngEncode case, so
// making the picture stays out of the timed loop; the fixed seed gives the same pixels on each
// run.
const domain::models::Picture& Photo720() {
  static auto picture = PhotoLikePicture(1280, 720, 7);
  return *picture;
}

// Times EncodePng on the one picture with the given options; the `bytes` counter keeps the size
// from the last iteration, or 0 when the encoder answered nothing, so each option's output size
// can be set beside its time.
void PngEncode(benchmark::State& state, PngOptions options) {
  const auto& picture = Photo720();
  size_t bytes = 0;
  for (auto _ : state) {
    auto png = EncodePng(picture.pixels.data(), picture.width, picture.height, picture.stride, true,
                         options);
    bytes = png ? png->size() : 0;
    // Without this the compiler could drop the encode, whose result is otherwise unused.
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

using C = PngOptions::Compressor;
using F = PngOptions::Filter;
// The options read compressor, level, zlib strategy, row filter. The libdeflate cases change only
// the filter at level 1, plus level 0 with Sub; the zlib cases change the strategy at level 1 with
// Sub, plus level 6 with Paeth.
BENCHMARK_CAPTURE(PngEncode, libdeflate_l1_sub,
                  PngOptions{C::Libdeflate, 1, Z_DEFAULT_STRATEGY, F::Sub})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngEncode, libdeflate_l1_up,
                  PngOptions{C::Libdeflate, 1, Z_DEFAULT_STRATEGY, F::Up})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngEncode, libdeflate_l1_none,
                  PngOptions{C::Libdeflate, 1, Z_DEFAULT_STRATEGY, F::None})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngEncode, libdeflate_l1_paeth,
                  PngOptions{C::Libdeflate, 1, Z_DEFAULT_STRATEGY, F::Paeth})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngEncode, libdeflate_l0_sub,
                  PngOptions{C::Libdeflate, 0, Z_DEFAULT_STRATEGY, F::Sub})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngEncode, zlib_l1_sub, PngOptions{C::Zlib, 1, Z_DEFAULT_STRATEGY, F::Sub})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngEncode, zlib_l1_rle_sub, PngOptions{C::Zlib, 1, Z_RLE, F::Sub})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngEncode, zlib_huffman_sub, PngOptions{C::Zlib, 1, Z_HUFFMAN_ONLY, F::Sub})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PngEncode, zlib_l6_paeth, PngOptions{C::Zlib, 6, Z_DEFAULT_STRATEGY, F::Paeth})
    ->Unit(benchmark::kMillisecond);

// A frame of the minute scene: a full-width photo, the transparent logo and a
// two-line caption, drawn and encoded.
void BM_DrawFrame720p(benchmark::State& state) {
  // Static, so the 1920 × 1080 picture is made once, outside the timed loop.
  static auto picture = PhotoLikePicture(1920, 1080, 3);
  domain::models::Frame frame;
  auto pictures = std::make_shared<test_support::FixedPictures>();
  domain::models::DrawElement photo;
  // The picture is registered with the in-memory store and found by the path it answers, so no
  // file is read while timing.
  photo.picturePath = pictures->Add(picture);
  photo.width = picture->width;
  photo.height = picture->height;
  photo.size.type = "keepAspectByFrameWidth";
  photo.size.keepAspectByFrameWidth = domain::models::KeepAspectByFrameWidthConfig{{{1.0}}};
  frame.elements.push_back(photo);
  domain::models::DrawElement caption;
  caption.drawPosition = {0.5, 0.85};
  caption.textContent = "シーン1：春の公園を歩く\nScene 1: a walk in the park in spring";
  caption.textStyle =
      domain::models::TextStyle{40, "FFFFFF", 0.8, 1.2, "center", {0.5, 0.5}, {}, {}, {}};
  frame.elements.push_back(caption);
  render::FrameMaker maker(pictures);
  for (auto _ : state) {
    // The photo is 1920 × 1080 but the frame 1280 × 720, so its scaling is timed along with the
    // caption and the PNG encoding.
    auto png = maker.GenerateFrameInternal(frame, 1280, 720);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_DrawFrame720p)->Unit(benchmark::kMillisecond);

// A crossfade between two 1080p photos against a frame of one of them, drawn
// alternately in the same run so that both see the same machine; the ratio is
// the crossfade's cost in plain frames. Argument 0: the two cover the frame;
// 1: the incoming photo is 4:3, covering three quarters of the outgoing one;
// 2: the incoming photo has transparency, so the two are mixed as a layer.
void BM_CrossfadeFrame1080p(benchmark::State& state) {
  static auto first = PhotoLikePicture(1920, 1080, 4);
  static auto second = PhotoLikePicture(1920, 1080, 5);
  static auto narrow = PhotoLikePicture(1440, 1080, 6);
  const int64_t kind = state.range(0);
  auto pictures = std::make_shared<test_support::FixedPictures>();
  const auto photo = [&](const domain::models::PicturePtr& picture, double width) {
    domain::models::DrawElement element;
    element.picturePath = pictures->Add(picture);
    element.width = picture->width;
    element.height = picture->height;
    element.size.type = "keepAspectByFrameWidth";
    element.size.keepAspectByFrameWidth = domain::models::KeepAspectByFrameWidthConfig{{{width}}};
    return element;
  };
  // The copy keeps `second`'s pixels and changes only the flag, so case 2 differs from case 0 in
  // nothing else.
  auto transparent = std::make_shared<domain::models::Picture>(*second);
  transparent->hasAlpha = true;
  domain::models::Frame plain;
  plain.elements = {photo(first, 1.0)};
  domain::models::Frame crossfade;
  crossfade.elements = {photo(first, 1.0), kind == 0   ? photo(second, 1.0)
                                           : kind == 1 ? photo(narrow, 0.75)
                                                       : photo(transparent, 1.0)};
  // Both opacities are fixed, so every iteration draws the same point of the crossfade; only the
  // incoming element is marked as dissolving from the one before.
  crossfade.elements[0].effect.opacity = 0.4;
  crossfade.elements[1].effect.opacity = 0.6;
  crossfade.elements[1].effect.dissolvesFromPrevious = true;
  render::FrameMaker maker(pictures);
  using Clock = std::chrono::steady_clock;
  // Summed apart from the benchmark's own timer, which covers both draws in each iteration.
  Clock::duration plainTime{}, crossfadeTime{};
  for (auto _ : state) {
    // The plain frame is timed from `start` to `middle`, the crossfade from `middle` to after its
    // draw; the two alternate so both see the same machine state.
    auto start = Clock::now();
    auto a = maker.DrawFrame(plain, 1920, 1080, 1920, 1080);
    benchmark::DoNotOptimize(a);
    auto middle = Clock::now();
    auto b = maker.DrawFrame(crossfade, 1920, 1080, 1920, 1080);
    benchmark::DoNotOptimize(b);
    crossfadeTime += Clock::now() - middle;
    plainTime += middle - start;
  }
  // Both sums become milliseconds per iteration; for example plain 8 ms and crossfade 20 ms give
  // ratio 2.5.
  const double iterations = static_cast<double>(state.iterations());
  const double plainMs = std::chrono::duration<double, std::milli>(plainTime).count() / iterations;
  const double crossfadeMs =
      std::chrono::duration<double, std::milli>(crossfadeTime).count() / iterations;
  state.counters["plain_ms"] = plainMs;
  state.counters["crossfade_ms"] = crossfadeMs;
  state.counters["ratio"] = crossfadeMs / plainMs;
}
// One run for each of the three kinds of crossfade.
BENCHMARK(BM_CrossfadeFrame1080p)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace zelk::bench
