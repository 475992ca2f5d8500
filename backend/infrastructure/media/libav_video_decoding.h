#pragma once

#include <memory>

#include "backend/domain/ports/video_decoding.h"

namespace zelk::infrastructure::media {

// Decoding with FFmpeg's libraries (libavformat, libavcodec, libswscale).
std::shared_ptr<domain::media::IVideoDecoding> NewVideoDecoding();

}  // namespace zelk::infrastructure::media
