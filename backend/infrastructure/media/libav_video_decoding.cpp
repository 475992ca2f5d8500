// Video clips decoded in the process with FFmpeg's libraries: libavformat
// reads the file (through a descriptor opened by our own rules), libavcodec
// decodes, libswscale converts to the canvas's pixels at the size drawn.
#include "backend/infrastructure/media/libav_video_decoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "backend/base/file.h"
#include "backend/domain/services/media_limits.h"

namespace zelk::infrastructure::media {

namespace models = domain::models;
namespace services = domain::services;

using domain::media::ClipTimeZero;
using domain::media::IClipDecoder;
using domain::media::IVideoDecoding;
using domain::media::KeyFrameIndex;
using domain::media::VideoClipInfo;

namespace {

std::string LibraryText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

Error LibraryError(const std::string& what, int code) {
  return Error(what + ": " + LibraryText(code));
}

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct CodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

// Refuses frames larger than a clip may have, from what the file says of
// them, before anything is decoded.
Status CheckFrameSize(int64_t width, int64_t height) {
  if (width * height > services::kMaxClipFramePixels) {
    const std::string size = services::DescribePictureSize(width, height);
    return Fail(
        codes::ResourceTooLarge,
        "the clip's frames are " + size + ", larger than the 8192×8192 a clip's frame may have",
        {{"size", size}, {"limit", "8192×8192"}});
  }
  return Ok();
}

// An open clip file: its descriptor, read by libavformat through callbacks,
// so the file is opened once, by the data folder's rules, and never by name.
class Input {
 public:
  static Result<std::unique_ptr<Input>> Open(const std::string& path) {
    auto fd = OpenForReading(path);
    if (!fd) return std::unexpected(fd.error());
    std::unique_ptr<Input> input(new Input(*fd));
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) return Fail("out of memory");
    input->io_ = avio_alloc_context(buffer, kBufferSize, 0, input.get(), &Input::Read, nullptr,
                                    &Input::Seek);
    if (input->io_ == nullptr) {
      av_free(buffer);
      return Fail("out of memory");
    }
    input->format_ = avformat_alloc_context();
    if (input->format_ == nullptr) return Fail("out of memory");
    input->format_->pb = input->io_;
    input->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The one file is all a clip reads: no demuxer may open another file or
    // an address (a manifest's segments, a playlist's entries, a concat list).
    input->format_->opaque = input.get();
    input->format_->io_open = &Input::RefuseOpen;
    input->format_->max_streams = services::kMaxStreams;
    if (av_opt_set(input->format_, "format_whitelist", services::kClipFormats, 0) < 0 ||
        av_opt_set(input->format_, "protocol_whitelist", services::kFileProtocolOnly, 0) < 0) {
      return Fail("out of memory");
    }
    // No name is given: the kind is recognised by the content alone, and
    // must be a clip container.
    const AVInputFormat* kind = nullptr;
    if (int probed = av_probe_input_buffer2(input->io_, &kind, "", nullptr, 0, 0);
        probed < 0 || kind == nullptr) {
      return std::unexpected(
          LibraryError("failed to open the clip", probed < 0 ? probed : AVERROR_INVALIDDATA));
    }
    if (av_match_list(kind->name, services::kClipFormats, ',') <= 0) {
      if (av_match_list(kind->name, services::kSoundFormats, ',') > 0) {
        return Fail(codes::ClipNoVideoStream, "the file has no video stream", {{"path", path}});
      }
      return Fail(std::string("the file is not a video clip (FFmpeg reads it as \"") + kind->name +
                  "\", a kind of file that is not accepted)");
    }
    if (int opened = avformat_open_input(&input->format_, "", kind, nullptr); opened < 0) {
      if (input->tooManyStreams_) return std::unexpected(services::TooManyStreams(0));
      return std::unexpected(LibraryError("failed to open the clip", opened));
    }
    // What the container says of its pictures, before any is decoded.
    for (unsigned i = 0; i < input->format_->nb_streams; ++i) {
      const AVCodecParameters* claimed = input->format_->streams[i]->codecpar;
      if (claimed->codec_type == AVMEDIA_TYPE_VIDEO)
        ZELK_TRY(CheckFrameSize(claimed->width, claimed->height));
    }
    // Finding the streams' details decodes a few frames: those too are
    // refused beyond the largest frame a clip may have.
    std::vector<AVDictionary*> options(input->format_->nb_streams, nullptr);
    for (AVDictionary*& streamOptions : options) {
      av_dict_set_int(&streamOptions, "max_pixels", services::kMaxClipFramePixels, 0);
    }
    const int found =
        avformat_find_stream_info(input->format_, options.empty() ? nullptr : options.data());
    for (AVDictionary*& streamOptions : options) av_dict_free(&streamOptions);
    if (found < 0) {
      if (input->tooManyStreams_) return std::unexpected(services::TooManyStreams(0));
      return std::unexpected(LibraryError("failed to read the clip's streams", found));
    }
    if (input->format_->nb_streams > static_cast<unsigned>(services::kMaxStreams)) {
      return std::unexpected(services::TooManyStreams(input->format_->nb_streams));
    }
    return input;
  }

  // Notes FFmpeg's complaint about a file of too many streams, which it
  // reports only as "Cannot allocate memory"; every other message goes on to
  // the library's own handling.
  static void Log(void* object, int level, const char* text, va_list arguments) {
    if (object != nullptr && text != nullptr && level <= AV_LOG_ERROR &&
        std::strstr(text, "max_streams") &&
        *static_cast<const AVClass**>(object) == avformat_get_class()) {
      const auto* format = static_cast<const AVFormatContext*>(object);
      if (format->io_open == &Input::RefuseOpen && format->opaque != nullptr) {
        static_cast<Input*>(format->opaque)->tooManyStreams_ = true;
      }
    }
    av_log_default_callback(object, level, text, arguments);
  }

  ~Input() {
    if (format_) avformat_close_input(&format_);
    if (io_) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  [[nodiscard]] AVFormatContext* format() const { return format_; }

 private:
  explicit Input(int fd) : fd_(fd) {}

  static int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
  }

  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto* input = static_cast<Input*>(opaque);
    for (;;) {
      const ssize_t got = ::read(input->fd_, buffer, static_cast<size_t>(size));
      if (got > 0) return static_cast<int>(got);
      if (got == 0) return AVERROR_EOF;
      if (errno != EINTR) return AVERROR(errno);
    }
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<Input*>(opaque);
    if (whence & AVSEEK_SIZE) {
      struct stat info {};
      if (::fstat(input->fd_, &info) != 0) return AVERROR(errno);
      return info.st_size;
    }
    const off_t at = ::lseek(input->fd_, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }

  int fd_ = -1;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  bool tooManyStreams_ = false;
};

// The clip's picture stream: the first video stream that is not a cover
// picture (an MP3's album art is a "video stream" of one still).
int PictureStream(AVFormatContext* format) {
  const int best = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const auto moving = [&](int index) {
    const AVStream* stream = format->streams[index];
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
  };
  if (best >= 0 && moving(best)) return best;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (moving(static_cast<int>(i))) return static_cast<int>(i);
  }
  return -1;
}

// A clip file opened for its pictures alone: the other streams are skipped.
struct PictureInput {
  std::unique_ptr<Input> input;
  int stream = -1;
  [[nodiscard]] AVFormatContext* format() const { return input->format(); }
};

Result<PictureInput> OpenPictures(const std::string& path) {
  auto input = Input::Open(path);
  if (!input) return std::unexpected(input.error());
  AVFormatContext* format = (*input)->format();
  const int stream = PictureStream(format);
  if (stream < 0)
    return Fail(codes::ClipNoVideoStream, "the file has no video stream", {{"path", path}});
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
  }
  return PictureInput{std::move(*input), stream};
}

// Degrees the picture must turn clockwise to stand upright: 0, 90, 180 or 270.
int Rotation(const AVStream* stream) {
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (matrix == nullptr) return 0;
  const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (!std::isfinite(angle)) return 0;
  const long quarter = std::lround(angle / 90.0);
  return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

// The stream's own timestamps where the clip's time 0 lies: the start of the
// file, so that the picture keeps with the sound FFmpeg mixes from it.
int64_t ClipOrigin(const AVFormatContext* format, const AVStream* stream) {
  if (format->start_time != AV_NOPTS_VALUE) {
    return av_rescale_q(format->start_time, AV_TIME_BASE_Q, stream->time_base);
  }
  return stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
}

Result<CodecPtr> OpenCodec(const AVStream* stream, bool threads) {
  ZELK_TRY(CheckFrameSize(stream->codecpar->width, stream->codecpar->height));
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) {
    return Fail(std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
  }
  CodecPtr context(avcodec_alloc_context3(codec));
  if (!context) return Fail("out of memory");
  if (int copied = avcodec_parameters_to_context(context.get(), stream->codecpar); copied < 0) {
    return std::unexpected(LibraryError("failed to set up the decoder", copied));
  }
  context->pkt_timebase = stream->time_base;
  // A frame that turns out larger than its stream said is refused too.
  context->max_pixels = services::kMaxClipFramePixels;
  if (threads) {
    // The library picks as many threads as there are cores.
    context->thread_count = 0;
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  }
  if (int opened = avcodec_open2(context.get(), codec, nullptr); opened < 0) {
    return std::unexpected(LibraryError("failed to open the decoder", opened));
  }
  return context;
}

// Reads packets of one stream and decodes them to frames, one at a time.
class FrameReader {
 public:
  FrameReader(AVFormatContext* format, int stream, AVCodecContext* codec)
      : format_(format), stream_(stream), codec_(codec), packet_(av_packet_alloc()) {}

  // The next frame, or null once the stream has ended.
  Result<FramePtr> Next() {
    FramePtr frame(av_frame_alloc());
    if (!frame || !packet_) return Fail("out of memory");
    for (;;) {
      const int received = avcodec_receive_frame(codec_, frame.get());
      if (received == 0) return frame;
      if (received == AVERROR_EOF) return FramePtr();
      if (received != AVERROR(EAGAIN))
        return std::unexpected(LibraryError("failed to decode a frame", received));
      if (drained_) return FramePtr();
      const int read = av_read_frame(format_, packet_.get());
      if (read == AVERROR_EOF) {
        drained_ = true;
        if (int sent = avcodec_send_packet(codec_, nullptr); sent < 0 && sent != AVERROR_EOF) {
          return std::unexpected(LibraryError("failed to decode a frame", sent));
        }
        continue;
      }
      if (read < 0) return std::unexpected(LibraryError("failed to read the clip", read));
      if (packet_->stream_index == stream_) {
        // Known to end in time, not only to start: a frame whose length is
        // unknown may be the one shown at the target.
        const bool over = packet_->pts != AV_NOPTS_VALUE && packet_->duration > 0 &&
                          packet_->pts + packet_->duration <= skipBefore_;
        codec_->skip_frame = over ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        const int sent = avcodec_send_packet(codec_, packet_.get());
        av_packet_unref(packet_.get());
        if (sent < 0 && sent != AVERROR(EAGAIN))
          return std::unexpected(LibraryError("failed to decode a frame", sent));
      } else {
        av_packet_unref(packet_.get());
      }
    }
  }

  // After a seek: the decoder forgets what it held.
  void Restart() {
    avcodec_flush_buffers(codec_);
    drained_ = false;
  }

  // Frames that no other frame refers to and that are over by `pts` (the
  // stream's timestamps) are not decoded at all: on the way to a far target
  // only the frames the target is built from matter. Their pictures are
  // never wanted, so what is decoded stays exact. INT64_MIN decodes all.
  void SkipUnreferencedBefore(int64_t pts) { skipBefore_ = pts; }

 private:
  AVFormatContext* format_;
  int stream_;
  AVCodecContext* codec_;
  PacketPtr packet_;
  bool drained_ = false;
  int64_t skipBefore_ = INT64_MIN;
};

int SwsColorspace(const AVFrame& frame) {
  switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    default:
      // Untagged: high-definition pictures are almost always BT.709, smaller
      // ones BT.601, which is what players assume too.
      return frame.height >= 720 || frame.width >= 1280 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

// The deprecated full-range formats, named as their plain forms.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      fullRange = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      fullRange = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      fullRange = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      fullRange = true;
      return AV_PIX_FMT_YUV440P;
    default:
      return format;
  }
}

struct SwsFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// Turns a picture of `width` × `height` words a quarter or half turn, into
// `out` (whose size is the turned one).
void Turn(const uint32_t* in, int width, int height, int rotation, uint32_t* out) {
  if (rotation == 180) {
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i) out[count - 1 - i] = in[i];
    return;
  }
  // A quarter turn: rows become columns. Blocks keep both sides in cache.
  constexpr int kBlock = 32;
  const int outWidth = height;
  for (int by = 0; by < height; by += kBlock) {
    for (int bx = 0; bx < width; bx += kBlock) {
      for (int y = by; y < std::min(by + kBlock, height); ++y) {
        for (int x = bx; x < std::min(bx + kBlock, width); ++x) {
          const uint32_t pixel = in[static_cast<size_t>(y) * width + x];
          // Clockwise: (x, y) goes to (height-1-y, x); anticlockwise to (y, width-1-x).
          if (rotation == 90) {
            out[static_cast<size_t>(x) * outWidth + (height - 1 - y)] = pixel;
          } else {
            out[static_cast<size_t>(width - 1 - x) * outWidth + y] = pixel;
          }
        }
      }
    }
  }
}

// Converts a decoded frame to upright RGB pixels (4 bytes each, rows of
// `width`) at exactly `width` × `height`: scaled straight to that size with
// the frame's own colours and range, then turned by `rotation` degrees.
Status ConvertFrame(const AVFrame& frame, int rotation, int width, int height, uint8_t* pixels) {
  const bool quarter = rotation == 90 || rotation == 270;
  const int outWidth = quarter ? height : width;
  const int outHeight = quarter ? width : height;
  bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat source = PlainFormat(static_cast<AVPixelFormat>(frame.format), fullRange);
  SwsPtr scaler(sws_getContext(frame.width, frame.height, source, outWidth, outHeight,
                               AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) {
    return Fail(std::string("cannot convert ") +
                (av_get_pix_fmt_name(source) ? av_get_pix_fmt_name(source) : "?") + " pictures");
  }
  const int* coefficients = sws_getCoefficients(SwsColorspace(frame));
  sws_setColorspaceDetails(scaler.get(), coefficients, fullRange ? 1 : 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  // The scaler writes whole blocks of 64 bytes: past the end of the last row
  // unless the rows are a multiple of that, so such pictures go through a
  // padded buffer, as turned ones do.
  const size_t bytes = static_cast<size_t>(outWidth) * outHeight * 4;
  const bool padded = (outWidth * 4) % 64 != 0;
  std::vector<uint8_t> scaled;
  uint8_t* target = pixels;
  if (rotation != 0 || padded) {
    scaled.resize(bytes + 64);
    target = scaled.data();
  }
  uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
  int strides[4] = {outWidth * 4, 0, 0, 0};
  const int rows =
      sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  if (rows <= 0) return Fail("failed to convert a frame");
  if (rotation != 0) {
    Turn(reinterpret_cast<const uint32_t*>(scaled.data()), outWidth, outHeight, rotation,
         reinterpret_cast<uint32_t*>(pixels));
  } else if (padded) {
    std::copy_n(scaled.data(), bytes, pixels);
  }
  return Ok();
}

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

// The clip's length: what its header claims, but never more than its
// packets hold (a header may claim 4,294,967,295 ms, or count a 2 s file in
// a time base of zero as 2,000 s). The packets are read, not decoded.
Result<int64_t> DurationMs(const std::string& path) {
  auto input = Input::Open(path);
  if (!input) return std::unexpected(input.error());
  AVFormatContext* format = (*input)->format();
  const int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
  int64_t claimed = format->duration > 0 ? format->duration / 1000 : 0;
  int64_t held = 0;
  PacketPtr packet(av_packet_alloc());
  if (!packet) return Fail("out of memory");
  while (av_read_frame(format, packet.get()) >= 0) {
    const AVStream* stream = format->streams[packet->stream_index];
    const AVMediaType type = stream->codecpar->codec_type;
    if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
        packet->pts != AV_NOPTS_VALUE && stream->time_base.num > 0 && stream->time_base.den > 0) {
      const int64_t end = packet->pts + std::max<int64_t>(packet->duration, 0);
      held = std::max(held, av_rescale_q(end, stream->time_base, {1, 1000}) - start / 1000);
    }
    av_packet_unref(packet.get());
  }
  if (held <= 0) return claimed;
  return claimed > 0 ? std::min(claimed, held) : held;
}

// Writes the preview's copy of a clip: each frame decoded, turned upright and
// scaled, then encoded on its own as a JPEG picture (Motion JPEG) into a NUT
// file, a container that keeps the original's time base, so every frame
// keeps its timestamp exactly. The file is written beside its place under a
// temporary name and renamed over it once whole.
class PreviewCopyWriter {
 public:
  static Status Write(const std::string& path, const std::string& copyPath, int width, int height,
                      std::stop_token stop) {
    if (width <= 0 || height <= 0) return Fail("invalid picture size");
    const size_t slash = copyPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : copyPath.substr(0, slash);
    ZELK_TRY(CheckNoLinks(folder));
    std::string temporary = folder + "/." + copyPath.substr(slash + 1) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Fail("open " + copyPath + ": " + SystemErrorText(errno));
    PreviewCopyWriter writer(fd);
    Status written = writer.write(path, width, height, stop);
    writer.close();
    if (written && ::rename(temporary.c_str(), copyPath.c_str()) != 0) {
      written = Fail("rename " + copyPath + ": " + SystemErrorText(errno));
    }
    if (!written) ::unlink(temporary.c_str());
    return written;
  }

  ~PreviewCopyWriter() { close(); }
  PreviewCopyWriter(const PreviewCopyWriter&) = delete;
  PreviewCopyWriter& operator=(const PreviewCopyWriter&) = delete;

 private:
  // How coarse the pictures are (2 finest, 31 coarsest): fine enough that a
  // preview cannot tell, a tenth of the size of the finest.
  static constexpr int kQuality = 5;

  explicit PreviewCopyWriter(int fd) : fd_(fd) {}

  void close() {
    if (output_) {
      if (output_->pb) {
        avio_flush(output_->pb);
        av_freep(&output_->pb->buffer);
        avio_context_free(&output_->pb);
      }
      avformat_free_context(output_);
      output_ = nullptr;
    }
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  static int WritePacket(void* opaque, uint8_t* buffer, int size) {
    auto* writer = static_cast<PreviewCopyWriter*>(opaque);
    for (int done = 0; done < size;) {
      const ssize_t count = ::write(writer->fd_, buffer + done, static_cast<size_t>(size - done));
      if (count < 0) {
        if (errno == EINTR) continue;
        return AVERROR(errno);
      }
      done += static_cast<int>(count);
    }
    return size;
  }

  static int64_t SeekOutput(void* opaque, int64_t offset, int whence) {
    auto* writer = static_cast<PreviewCopyWriter*>(opaque);
    if (whence & AVSEEK_SIZE) return AVERROR(ENOSYS);
    const off_t at = ::lseek(writer->fd_, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }

  Status write(const std::string& path, int width, int height, const std::stop_token& stop) {
    auto opened = OpenPictures(path);
    if (!opened) return std::unexpected(opened.error());
    const AVStream* stream = opened->format()->streams[opened->stream];
    auto decoder = OpenCodec(stream, /*threads=*/true);
    if (!decoder) return std::unexpected(decoder.error());
    const int64_t origin = ClipOrigin(opened->format(), stream);
    const int rotation = Rotation(stream);

    const AVCodec* jpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (jpeg == nullptr) return Fail("no Motion JPEG encoder");
    CodecPtr encoder(avcodec_alloc_context3(jpeg));
    if (!encoder) return Fail("out of memory");
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->color_range = AVCOL_RANGE_JPEG;
    encoder->time_base = stream->time_base;
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * kQuality;
    if (int ready = avcodec_open2(encoder.get(), jpeg, nullptr); ready < 0) {
      return std::unexpected(LibraryError("failed to open the picture encoder", ready));
    }

    if (int made = avformat_alloc_output_context2(&output_, nullptr, "nut", nullptr); made < 0) {
      return std::unexpected(LibraryError("failed to make the preview copy", made));
    }
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) return Fail("out of memory");
    output_->pb =
        avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &WritePacket, &SeekOutput);
    if (output_->pb == nullptr) {
      av_free(buffer);
      return Fail("out of memory");
    }
    output_->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* out = avformat_new_stream(output_, nullptr);
    if (out == nullptr) return Fail("out of memory");
    out->time_base = stream->time_base;
    if (int copied = avcodec_parameters_from_context(out->codecpar, encoder.get()); copied < 0) {
      return std::unexpected(LibraryError("failed to make the preview copy", copied));
    }
    if (int header = avformat_write_header(output_, nullptr); header < 0) {
      return std::unexpected(LibraryError("failed to write the preview copy", header));
    }

    FramePtr picture(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!picture || !packet) return Fail("out of memory");
    picture->width = width;
    picture->height = height;
    picture->format = AV_PIX_FMT_YUVJ420P;
    picture->color_range = AVCOL_RANGE_JPEG;
    if (int got = av_frame_get_buffer(picture.get(), 0); got < 0) return Fail("out of memory");
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 4);
    SwsPtr toYuv(sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, AV_PIX_FMT_YUVJ420P,
                                SWS_POINT, nullptr, nullptr, nullptr));
    if (!toYuv) return Fail("cannot convert pictures for the preview copy");
    // The JPEG pictures are full range BT.601, as any JPEG decoder reads them.
    sws_setColorspaceDetails(toYuv.get(), sws_getCoefficients(SWS_CS_ITU601), 1,
                             sws_getCoefficients(SWS_CS_ITU601), 1, 0, 1 << 16, 1 << 16);

    FrameReader reader(opened->format(), opened->stream, decoder->get());
    int64_t last = INT64_MIN;
    for (;;) {
      if (stop.stop_requested()) return Fail("the preview copy was stopped");
      auto next = reader.Next();
      if (!next) return std::unexpected(next.error());
      if (!*next) break;
      const AVFrame& frame = **next;
      // The decoder's own timestamps, as a preview of the original finds them.
      int64_t pts =
          frame.best_effort_timestamp == AV_NOPTS_VALUE ? origin : frame.best_effort_timestamp;
      pts = std::max(pts - origin, last == INT64_MIN ? pts - origin : last + 1);
      last = pts;
      ZELK_TRY(ConvertFrame(frame, rotation, width, height, rgb.data()));
      if (int writable = av_frame_make_writable(picture.get()); writable < 0)
        return Fail("out of memory");
      const uint8_t* planes[1] = {rgb.data()};
      const int strides[1] = {width * 4};
      sws_scale(toYuv.get(), planes, strides, 0, height, picture->data, picture->linesize);
      picture->pts = pts;
      ZELK_TRY(encode(encoder.get(), picture.get(), packet.get(), out));
    }
    ZELK_TRY(encode(encoder.get(), nullptr, packet.get(), out));
    if (int trailer = av_write_trailer(output_); trailer < 0) {
      return std::unexpected(LibraryError("failed to write the preview copy", trailer));
    }
    if (::fsync(fd_) != 0 && errno != EINVAL)
      return Fail("sync preview copy: " + SystemErrorText(errno));
    return Ok();
  }

  Status encode(AVCodecContext* encoder, const AVFrame* picture, AVPacket* packet, AVStream* out) {
    if (int sent = avcodec_send_frame(encoder, picture); sent < 0) {
      return std::unexpected(LibraryError("failed to encode the preview copy", sent));
    }
    for (;;) {
      const int received = avcodec_receive_packet(encoder, packet);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return Ok();
      if (received < 0)
        return std::unexpected(LibraryError("failed to encode the preview copy", received));
      av_packet_rescale_ts(packet, encoder->time_base, out->time_base);
      packet->stream_index = out->index;
      const int written = av_interleaved_write_frame(output_, packet);
      av_packet_unref(packet);
      if (written < 0)
        return std::unexpected(LibraryError("failed to write the preview copy", written));
    }
  }

  int fd_ = -1;
  AVFormatContext* output_ = nullptr;
};

class LibavVideoDecoding final : public IVideoDecoding {
 public:
  Result<VideoClipInfo> Probe(const std::string& path) override {
    auto opened = OpenPictures(path);
    if (!opened) return std::unexpected(opened.error());
    AVFormatContext* format = opened->format();
    const int index = opened->stream;
    const AVStream* stream = format->streams[index];
    VideoClipInfo info;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVCodecParameters* sound = format->streams[i]->codecpar;
      if (sound->codec_type != AVMEDIA_TYPE_AUDIO) continue;
      info.hasAudio = true;
      // FFmpeg would mix it, or fail to, only when the video is made.
      ZELK_TRY(services::CheckSampleRate(sound->sample_rate));
    }
    // Its first frame must decode: a file whose pictures FFmpeg cannot read
    // is no clip.
    auto codec = OpenCodec(stream, /*threads=*/false);
    if (!codec) return std::unexpected(codec.error());
    FrameReader reader(format, index, codec->get());
    auto first = reader.Next();
    if (!first) return std::unexpected(first.error());
    if (!*first) return Fail("the video stream has no frame that can be decoded");
    int width = (*first)->width;
    int height = (*first)->height;
    const AVRational shape =
        av_guess_sample_aspect_ratio(format, const_cast<AVStream*>(stream), first->get());
    if (shape.num > 0 && shape.den > 0 && shape.num != shape.den) {
      width = static_cast<int>(std::lround(width * av_q2d(shape)));
    }
    if (const int rotation = Rotation(stream); rotation == 90 || rotation == 270)
      std::swap(width, height);
    if (width <= 0 || height <= 0) {
      return Fail("the clip would be shown " + std::to_string(width) + "×" +
                  std::to_string(height) + " pixels (its pixel shape makes it empty)");
    }
    info.width = width;
    info.height = height;
    info.durationMs = ZELK_TRY(DurationMs(path));
    if (info.durationMs > services::kMaxMediaDurationMs)
      return std::unexpected(services::TooLong(info.durationMs));
    return info;
  }

  Result<KeyFrameIndex> ReadKeyFrames(const std::string& path) override {
    auto opened = OpenPictures(path);
    if (!opened) return std::unexpected(opened.error());
    AVFormatContext* format = opened->format();
    const int index = opened->stream;
    const AVStream* stream = format->streams[index];
    const int64_t origin = ClipOrigin(format, stream);
    KeyFrameIndex keyFrames;
    PacketPtr packet(av_packet_alloc());
    if (!packet) return Fail("out of memory");
    for (;;) {
      const int read = av_read_frame(format, packet.get());
      if (read == AVERROR_EOF) break;
      if (read < 0) return std::unexpected(LibraryError("failed to read the clip", read));
      if (packet->stream_index == index && (packet->flags & AV_PKT_FLAG_KEY)) {
        const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (at != AV_NOPTS_VALUE)
          keyFrames.push_back(static_cast<double>(at - origin) * av_q2d(stream->time_base));
      }
      av_packet_unref(packet.get());
    }
    std::sort(keyFrames.begin(), keyFrames.end());
    return keyFrames;
  }

  Result<std::unique_ptr<IClipDecoder>> Open(const std::string& path, KeyFrameIndex keyFrames,
                                             size_t keepFrames, ClipTimeZero zero) override {
    return LibavClipDecoder::Open(path, std::move(keyFrames), keepFrames, zero);
  }

  Status WritePreviewCopy(const std::string& path, const std::string& copyPath, int width,
                          int height, std::stop_token stop) override {
    return PreviewCopyWriter::Write(path, copyPath, width, height, std::move(stop));
  }
};

}  // namespace

std::shared_ptr<IVideoDecoding> NewVideoDecoding() {
  // FFmpeg's own messages would go to the log for every odd packet; the
  // errors that matter come back as values.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    av_log_set_level(AV_LOG_FATAL);
    av_log_set_callback(&Input::Log);
  });
  return std::make_shared<LibavVideoDecoding>();
}

}  // namespace zelk::infrastructure::media
