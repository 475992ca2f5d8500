#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/picture.h"
#include "backend/domain/ports/video_decoding.h"

namespace zelk::render {

namespace models = domain::models;
using domain::media::ClipTimeZero;
using domain::media::IClipDecoder;
using domain::media::IVideoDecoding;
using domain::media::KeyFrameIndex;

// The open decoders of one reader of clips (the preview, or one rendering):
// one per clip, opened when the clip is first shown and kept for its next
// frames, so that playing on or scrubbing forward decodes on instead of
// starting again. Beyond `maxOpen` the decoder used least recently is closed,
// so memory follows the clips on screen, not the clips of the project. Safe
// to use from several threads; each decoder serves one request at a time.
class ClipDecoders {
 public:
  ClipDecoders(std::shared_ptr<IVideoDecoding> decoding, size_t maxOpen, size_t keepFrames);
  ClipDecoders(const ClipDecoders&) = delete;
  ClipDecoders& operator=(const ClipDecoders&) = delete;

  // The frame of the clip at `path` (a full path) `seconds` into it, at
  // `width` × `height`. `version` tells one state of the file from another
  // (its size and modification time): a replaced file is opened afresh.
  // `keyFrames` gives the clip's key frame index when a decoder is opened.
  [[nodiscard]] Result<models::PicturePtr> FrameAt(const std::string& path,
                                                   const std::string& version, double seconds,
                                                   int width, int height,
                                                   const std::function<KeyFrameIndex()>& keyFrames,
                                                   ClipTimeZero zero = ClipTimeZero::AtFileStart);

  // How many decoders are open.
  [[nodiscard]] size_t OpenCount();

 private:
  struct Open {
    std::string path;
    std::string version;
    std::shared_ptr<IClipDecoder> decoder;
  };

  std::shared_ptr<IVideoDecoding> decoding_;
  const size_t maxOpen_;
  const size_t keepFrames_;
  std::mutex mutex_;
  std::list<Open> open_;  // most recently used first
};

}  // namespace zelk::render
