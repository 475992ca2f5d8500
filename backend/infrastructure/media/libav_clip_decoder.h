#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "backend/domain/ports/video_decoding.h"

namespace zelk::infrastructure::media {

// Opens a decoder on a clip's pictures (see IVideoDecoding::Open).
Result<std::unique_ptr<domain::media::IClipDecoder>> OpenClipDecoder(
    const std::string& path, domain::media::KeyFrameIndex keyFrames, size_t keepFrames,
    domain::media::ClipTimeZero zero);

}  // namespace zelk::infrastructure::media
