#include "backend/infrastructure/media/libav_clip_decoder.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "backend/infrastructure/media/libav_conversion.h"
#include "backend/infrastructure/media/libav_input.h"

namespace zelk::infrastructure::media {

namespace models = domain::models;
using domain::media::ClipTimeZero;
using domain::media::IClipDecoder;
using domain::media::KeyFrameIndex;

namespace {

// Pictures of one size handed back when drawn, to be filled again: a clip
// gives a full-size picture for every frame, and fresh memory would be
// cleared by the system each time only to be overwritten.
class PicturePool : public std::enable_shared_from_this<PicturePool> {
 public:
  static constexpr size_t kKept = 6;

  models::PicturePtr Take(int width, int height) {
    std::unique_ptr<models::Picture> picture;
    {
      std::lock_guard lock(mutex_);
      while (!spare_.empty() && !picture) {
        auto candidate = std::move(spare_.back());
        spare_.pop_back();
        if (candidate->width == width && candidate->height == height)
          picture = std::move(candidate);
      }
    }
    if (!picture) {
      picture = std::make_unique<models::Picture>();
      picture->width = width;
      picture->height = height;
      picture->stride = width * 4;
      picture->hasAlpha = false;
      picture->pixels.resize(static_cast<size_t>(picture->stride) * height);
    }
    std::weak_ptr<PicturePool> pool = weak_from_this();
    return models::PicturePtr(picture.release(), [pool](const models::Picture* done) {
      std::unique_ptr<models::Picture> owned(const_cast<models::Picture*>(done));
      if (auto alive = pool.lock()) alive->give(std::move(owned));
    });
  }

 private:
  void give(std::unique_ptr<models::Picture> picture) {
    std::lock_guard lock(mutex_);
    if (spare_.size() < kKept) spare_.push_back(std::move(picture));
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<models::Picture>> spare_;
};

// One decoded frame with the time it is shown from.
struct Decoded {
  int64_t pts;
  std::shared_ptr<AVFrame> frame;
};

class LibavClipDecoder final : public IClipDecoder {
 public:
  static Result<std::unique_ptr<IClipDecoder>> Open(const std::string& path,
                                                    KeyFrameIndex keyFrames, size_t keepFrames,
                                                    ClipTimeZero zero) {
    // Only the picture is read here; the sound is mixed by FFmpeg.
    auto opened = OpenPictures(path);
    if (!opened) return std::unexpected(opened.error());
    auto codec = OpenCodec(opened->format()->streams[opened->stream], /*threads=*/true);
    if (!codec) return std::unexpected(codec.error());
    return std::unique_ptr<IClipDecoder>(
        new LibavClipDecoder(std::move(opened->input), opened->stream, std::move(*codec),
                             std::move(keyFrames), std::max<size_t>(keepFrames, 2), zero));
  }

  Result<models::PicturePtr> FrameAt(double seconds, int width, int height) override {
    if (width <= 0 || height <= 0) return Fail("invalid picture size");
    std::shared_ptr<AVFrame> frame;
    int64_t pts = 0;
    {
      std::lock_guard lock(mutex_);
      const int64_t target = TargetPts(seconds);
      ZELK_TRY(reach(target));
      const Decoded* chosen = &frames_.front();
      for (const Decoded& decoded : frames_) {
        if (decoded.pts <= target) chosen = &decoded;
      }
      if (last_ && last_->pts == chosen->pts && last_->width == width && last_->height == height)
        return last_->picture;
      frame = chosen->frame;
      pts = chosen->pts;
    }
    // Converting happens outside the lock: frames drawn on other cores
    // decode on meanwhile.
    auto picture = convert(*frame, width, height);
    if (!picture) return std::unexpected(picture.error());
    std::lock_guard lock(mutex_);
    last_ = Converted{pts, width, height, *picture};
    return *picture;
  }

 private:
  LibavClipDecoder(std::unique_ptr<Input> input, int stream, CodecPtr codec,
                   KeyFrameIndex keyFrames, size_t keepFrames, ClipTimeZero zero)
      : input_(std::move(input)),
        stream_(input_->format()->streams[stream]),
        codec_(std::move(codec)),
        reader_(input_->format(), stream, codec_.get()),
        origin_(zero == ClipTimeZero::AtFileStart ? ClipOrigin(input_->format(), stream_) : 0),
        rotation_(Rotation(stream_)),
        keepFrames_(keepFrames) {
    const AVRational base = stream_->time_base;
    for (double time : keyFrames)
      keyFrames_.push_back(origin_ + av_rescale_q(std::llround(time * 1e6), {1, 1000000}, base));
    std::sort(keyFrames_.begin(), keyFrames_.end());
  }

  int64_t TargetPts(double seconds) const {
    // A request for exactly a frame's time gets that frame, whatever the
    // rounding of the seconds on their way here.
    const double ticks = seconds * stream_->time_base.den / stream_->time_base.num;
    return origin_ + static_cast<int64_t>(std::floor(ticks + 1e-3));
  }

  // The last key frame at or before `pts`, from the index made at import, or
  // else from the file's own index; none when neither knows.
  std::optional<int64_t> KeyFrameBefore(int64_t pts) const {
    if (!keyFrames_.empty()) {
      auto after = std::upper_bound(keyFrames_.begin(), keyFrames_.end(), pts);
      if (after == keyFrames_.begin()) return std::nullopt;
      return *std::prev(after);
    }
    const int index = av_index_search_timestamp(stream_, pts, AVSEEK_FLAG_BACKWARD);
    if (index < 0) return std::nullopt;
    const AVIndexEntry* entry = avformat_index_get_entry(stream_, index);
    return entry ? std::optional<int64_t>(entry->timestamp) : std::nullopt;
  }

  // Makes the frames held cover `target`: the frame shown then is among them.
  Status reach(int64_t target) {
    if (!frames_.empty()) {
      const bool behind = (target < frames_.front().pts && !frontIsFirst_) || target < exactFrom_;
      const bool covered = !behind && (ended_ || frames_.back().pts > target);
      if (covered) return Ok();
      if (!behind) {
        // Going on is cheaper than seeking unless a key frame lies between.
        const std::optional<int64_t> key = KeyFrameBefore(target);
        const bool keyAhead = key && *key > frames_.back().pts;
        const bool far = !key && target - frames_.back().pts > SecondsToTicks(2.0);
        if (!keyAhead && !far) {
          // A jump (scrubbing), not the next frames of playing or rendering.
          if (target - frames_.back().pts > SecondsToTicks(1.0)) skipUntil(target);
          return decodeUntilPast(target);
        }
      }
    }
    skipUntil(target);
    return seek(target);
  }

  // Decoding up to `target` may leave out the frames that end before it; the
  // frames held are then right for `target` and later only.
  void skipUntil(int64_t target) {
    reader_.SkipUnreferencedBefore(target);
    exactFrom_ = target;
  }

  int64_t SecondsToTicks(double seconds) const {
    return static_cast<int64_t>(seconds * stream_->time_base.den / stream_->time_base.num);
  }

  Status seek(int64_t target) {
    // From the key frame before the target; if the frames found still start
    // after it (an index that was off), from further back.
    int64_t from = KeyFrameBefore(target).value_or(target);
    for (int attempt = 0;; ++attempt) {
      const bool fromStart = from <= origin_ || attempt >= 6;
      const int64_t seekTo = fromStart ? std::min(from, origin_) : from;
      if (int sought =
              av_seek_frame(input_->format(), stream_->index, seekTo, AVSEEK_FLAG_BACKWARD);
          sought < 0) {
        if (!fromStart) {
          from = origin_;
          continue;
        }
        // A file that cannot seek is read again from its start.
        if (int rewound = avformat_seek_file(input_->format(), stream_->index, INT64_MIN, 0, 0,
                                             AVSEEK_FLAG_BYTE);
            rewound < 0) {
          return std::unexpected(LibraryError("failed to seek in the clip", sought));
        }
      }
      reader_.Restart();
      frames_.clear();
      ended_ = false;
      frontIsFirst_ = fromStart;
      ZELK_TRY(decodeUntilPast(target));
      if (frames_.empty()) return Fail("the clip has no frames");
      if (frames_.front().pts <= target || frontIsFirst_) return Ok();
      from -= std::max<int64_t>(SecondsToTicks(1.0) << attempt, 1);
    }
  }

  // Decodes on until a frame after `target` is held or the clip ends.
  Status decodeUntilPast(int64_t target) {
    // What comes after is decoded whole, as playing needs it.
    struct Resume {
      FrameReader& reader;
      ~Resume() { reader.SkipUnreferencedBefore(INT64_MIN); }
    } resume{reader_};
    while (!ended_ && (frames_.empty() || frames_.back().pts <= target)) {
      auto next = reader_.Next();
      if (!next) return std::unexpected(next.error());
      if (!*next) {
        ended_ = true;
        break;
      }
      AVFrame* frame = next->get();
      int64_t pts = frame->best_effort_timestamp;
      if (pts == AV_NOPTS_VALUE) pts = frames_.empty() ? origin_ : frames_.back().pts + 1;
      // Timestamps only go forward.
      if (!frames_.empty() && pts <= frames_.back().pts) pts = frames_.back().pts + 1;
      frames_.push_back({pts, std::shared_ptr<AVFrame>(next->release(), FrameFree{})});
      while (frames_.size() > keepFrames_) {
        frames_.pop_front();
        frontIsFirst_ = false;
      }
    }
    return Ok();
  }

  Result<models::PicturePtr> convert(const AVFrame& frame, int width, int height) {
    models::PicturePtr picture = pictures_->Take(width, height);
    // Only this call writes it: nobody else holds it yet.
    ZELK_TRY(ConvertFrame(frame, rotation_, width, height,
                          const_cast<uint8_t*>(picture->pixels.data())));
    return picture;
  }

  struct Converted {
    int64_t pts;
    int width;
    int height;
    models::PicturePtr picture;
  };

  std::unique_ptr<Input> input_;
  AVStream* stream_;
  CodecPtr codec_;
  FrameReader reader_;
  const int64_t origin_;
  const int rotation_;
  const size_t keepFrames_;
  std::vector<int64_t> keyFrames_;  // in the stream's timestamps
  std::shared_ptr<PicturePool> pictures_ = std::make_shared<PicturePool>();

  std::mutex mutex_;
  std::deque<Decoded> frames_;     // ascending, the latest decoded last
  bool frontIsFirst_ = false;      // the first held frame is the clip's first
  bool ended_ = false;             // every frame has been decoded
  int64_t exactFrom_ = INT64_MIN;  // frames before it may have been left out
  std::optional<Converted> last_;
};

}  // namespace

Result<std::unique_ptr<IClipDecoder>> OpenClipDecoder(const std::string& path,
                                                      KeyFrameIndex keyFrames, size_t keepFrames,
                                                      ClipTimeZero zero) {
  return LibavClipDecoder::Open(path, std::move(keyFrames), keepFrames, zero);
}

}  // namespace zelk::infrastructure::media
