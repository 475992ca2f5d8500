#pragma once

// Decoded frames turned into the canvas's pixels.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>

#include "backend/base/error.h"

namespace zelk::infrastructure::media {

struct SwsFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// Converts a decoded frame to upright RGB pixels (4 bytes each, rows of
// `width`) at exactly `width` × `height`: scaled straight to that size with
// the frame's own colours and range, then turned by `rotation` degrees.
Status ConvertFrame(const AVFrame& frame, int rotation, int width, int height, uint8_t* pixels);

}  // namespace zelk::infrastructure::media
