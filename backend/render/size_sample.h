#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "backend/base/error.h"
#include "backend/render/frame_pipeline.h"

namespace zelk::render {

// A short sample of a video, encoded to learn what its frames cost: a few
// windows of consecutive frames spread over the video. Each window starts
// one frame before a change of the picture where its part of the video has
// one, so that the sample holds what the video's changes cost, and each
// window's first frame is encoded as a key frame, which tells what a key
// frame of that content costs. Elsewhere the encoder places key frames as it
// would in the video (at cuts). A window whose last picture stays on goes on
// for a while with it: the encoder gives a picture that stays more bytes
// than one about to go, so the change is priced as the video will have it.
struct SampleWindow {
  int64_t start = 0;
  int64_t length = 0;
};
struct SampleWindows {
  std::vector<SampleWindow> windows;  // in order, never overlapping

  // The video's frame numbers the sample encodes, in order.
  [[nodiscard]] std::vector<int64_t> Frames() const;
  // Where each window starts among those frames: the sample's key frames.
  [[nodiscard]] std::vector<int64_t> KeyFrames() const;
};

// About one second of frames at `fps`, in up to six windows, each in its own
// equal part of the video (fewer when the video is too short for six), and
// up to half a second more of each window's last picture while it stays.
[[nodiscard]] SampleWindows ChooseSampleWindows(const FramePlan& plan, int64_t fps);

// The plan of the sample's own frames (numbered in the sample, as
// SampleWindows::Frames lists them): a window's first frame and every change
// of the picture start a run.
[[nodiscard]] FramePlan SamplePlan(const FramePlan& plan, const SampleWindows& sample);

// The encoded sizes of one window: its key frame and the other frames together.
struct WindowBytes {
  double keyFrame = 0;
  double others = 0;
};

// Reads FFmpeg's per-frame statistics (its -vstats_file), which list the
// encoded frames with their size and type in decoding order. Each window's
// frames come together there, as each window starts with a key frame that
// nothing before it refers past (the encoder's closed groups of pictures).
// Fails when the frames do not fit the windows.
[[nodiscard]] Result<std::vector<WindowBytes>> ParseSampleStats(std::string_view stats,
                                                                const SampleWindows& sample);

// The bytes of the whole video's picture stream, from the sample: in each
// part of the video, every frame that changes the picture costs what the
// changes of its window cost, every repeated frame what a repeat costs, and
// every key frame the encoder places (one at the start and one at least
// every 250 frames, the encoder's default interval) what the sample's key
// frames cost. `pixels` (of a frame) prices a repeat when no window measured one.
[[nodiscard]] double EstimatePictureBytes(const FramePlan& plan, const SampleWindows& sample,
                                          const std::vector<WindowBytes>& sizes, double pixels);

}  // namespace zelk::render
