#include "backend/render/frame_writing.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "backend/base/paths.h"

namespace zelk::render {

namespace models = domain::models;
namespace {

std::string FrameFileName(int64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "Frame%02lld.png", static_cast<long long>(number));
  return name;
}

Error FrameError(int64_t number, const Error& cause) {
  return Wrap("failed to generate frame " + std::to_string(number), cause);
}

// Gives a repeated frame its file without drawing it again.
Status LinkOrCopy(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return Ok();
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return Fail("copy " + from + " to " + to + ": " + error.message());
  return Ok();
}

// Frames drawn ahead of the writing: enough to keep every core busy, few
// enough that memory does not grow with the video.
size_t DrawingWindow() { return std::max(4u, 2 * std::thread::hardware_concurrency()); }

// The rendering's own clip decoders, one per clip on screen (and one more for
// the clip coming in while the frames drawn ahead still show the one going
// out). Each keeps the frames the drawing window can still ask for.
std::unique_ptr<ClipDecoders> RenderingClips(const FrameSource& source) {
  if (source.plan.clipsOnScreen == 0) return nullptr;
  return source.maker.NewClipDecoders(source.plan.clipsOnScreen + 1, 2 * DrawingWindow() + 2);
}

}  // namespace

Status WriteFrameFiles(const FrameSource& source, const std::string& folder,
                       const std::atomic<bool>& cancelled, const FramesWritten& written) {
  const FramePlan& plan = source.plan;
  int64_t done = 0;
  const std::unique_ptr<ClipDecoders> clips = RenderingClips(source);
  // Workers draw and write the first frame of a run; the repeats become links
  // to it, in order.
  const auto work = [&](size_t run, FramePipeline::Slot&) -> Status {
    const int64_t number = plan.runStarts[run];
    auto frame = source.calculator.CalculateFrame(number, source.resources, source.timeline,
                                                  source.settings.video, source.extras);
    if (!frame) return Fail(FrameError(number + 1, frame.error()));
    if (auto drawn = source.maker.GenerateFrame(
            *frame, source.settings, JoinPath(folder, FrameFileName(number + 1)), clips.get());
        !drawn) {
      return Fail(FrameError(number + 1, drawn.error()));
    }
    return Ok();
  };
  const auto deliver = [&](size_t run, FramePipeline::Slot&) -> Status {
    const int64_t first = plan.runStarts[run];
    const std::string firstPath = JoinPath(folder, FrameFileName(first + 1));
    for (int64_t i = first; i < first + plan.runLength(run); ++i) {
      if (i > first) {
        if (auto linked = LinkOrCopy(firstPath, JoinPath(folder, FrameFileName(i + 1))); !linked) {
          return Fail(FrameError(i + 1, linked.error()));
        }
      }
      written(++done);
    }
    return Ok();
  };
  return FramePipeline::Run(plan, work, deliver, cancelled, DrawingWindow());
}

Status StreamFrames(const FrameSource& source, const models::VideoConfig& size,
                    const OpenStream& open, const std::atomic<bool>& cancelled,
                    const FramesWritten& written) {
  const FramePlan& plan = source.plan;
  const models::VideoConfig& video = source.settings.video;
  VideoStream* stream = nullptr;
  int64_t done = 0;
  const std::unique_ptr<ClipDecoders> clips = RenderingClips(source);
  const auto work = [&](size_t run, FramePipeline::Slot& slot) -> Status {
    const int64_t number = source.VideoFrame(plan.runStarts[run]);
    auto frame = source.calculator.CalculateFrame(number, source.resources, source.timeline, video,
                                                  source.extras);
    if (!frame) return Fail(FrameError(number + 1, frame.error()));
    auto canvas = source.maker.DrawFrame(*frame, video.width, video.height, size.width, size.height,
                                         clips.get());
    if (!canvas) return Fail(FrameError(number + 1, canvas.error()));
    slot.canvas = std::move(*canvas);
    return Ok();
  };
  const auto deliver = [&](size_t run, FramePipeline::Slot& slot) -> Status {
    if (!stream) {
      stream = ZELK_TRY(open());
    }
    const Canvas& canvas = *slot.canvas;
    for (int64_t i = 0; i < plan.runLength(run); ++i) {
      if (auto sent = stream->WriteFrame(canvas.data(), canvas.stride()); !sent) {
        if (cancelled) return std::unexpected(RenderingCancelled());
        // The encoder stopped reading: its own words say why.
        Status ended = stream->Finish();
        return FailWrap("failed to generate video", ended ? sent.error() : ended.error());
      }
      written(++done);
    }
    return Ok();
  };
  return FramePipeline::Run(plan, work, deliver, cancelled, DrawingWindow());
}

}  // namespace zelk::render
