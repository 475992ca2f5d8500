#include "backend/render/clip_decoders.h"

#include <algorithm>

namespace zelk::render {

namespace models = domain::models;

ClipDecoders::ClipDecoders(std::shared_ptr<IVideoDecoding> decoding, size_t maxOpen,
                           size_t keepFrames)
    : decoding_(std::move(decoding)),
      maxOpen_(std::max<size_t>(maxOpen, 1)),
      keepFrames_(keepFrames) {}

Result<models::PicturePtr> ClipDecoders::FrameAt(const std::string& path,
                                                 const std::string& version, double seconds,
                                                 int width, int height,
                                                 const std::function<KeyFrameIndex()>& keyFrames,
                                                 ClipTimeZero zero) {
  std::shared_ptr<IClipDecoder> decoder;
  {
    std::lock_guard lock(mutex_);
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      if (it->path != path) continue;
      if (it->version == version) {
        open_.splice(open_.begin(), open_, it);
        decoder = open_.front().decoder;
      } else {
        open_.erase(it);
      }
      break;
    }
  }
  if (!decoder) {
    // Opened outside the lock: other clips go on being served meanwhile. Two
    // threads opening the same clip at once keep the one that comes first.
    std::shared_ptr<IClipDecoder> fresh = ZELK_TRY(
        decoding_->Open(path, keyFrames ? keyFrames() : KeyFrameIndex{}, keepFrames_, zero));
    std::lock_guard lock(mutex_);
    auto same = std::find_if(open_.begin(), open_.end(), [&](const Open& item) {
      return item.path == path && item.version == version;
    });
    if (same != open_.end()) {
      decoder = same->decoder;
    } else {
      open_.push_front({path, version, fresh});
      decoder = fresh;
      // A decoder still drawing a frame lives on until it has finished.
      while (open_.size() > maxOpen_) open_.pop_back();
    }
  }
  return decoder->FrameAt(seconds, width, height);
}

size_t ClipDecoders::OpenCount() {
  std::lock_guard lock(mutex_);
  return open_.size();
}

}  // namespace zelk::render
