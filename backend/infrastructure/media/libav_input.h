#pragma once

// Opening a clip file for libavformat and reading its frames: the pieces the
// decoder, the prober and the preview copy share.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "backend/base/error.h"
#include "backend/base/error_codes.h"
#include "backend/base/file.h"
#include "backend/domain/services/media_limits.h"

namespace zelk::infrastructure::media {

namespace services = domain::services;

// A library failure as an error: what failed and the library's words.
Error LibraryError(const std::string& what, int code);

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
Status CheckFrameSize(int64_t width, int64_t height);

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
int PictureStream(AVFormatContext* format);

// A clip file opened for its pictures alone: the other streams are skipped.
struct PictureInput {
  std::unique_ptr<Input> input;
  int stream = -1;
  [[nodiscard]] AVFormatContext* format() const { return input->format(); }
};

Result<PictureInput> OpenPictures(const std::string& path);

// Degrees the picture must turn clockwise to stand upright: 0, 90, 180 or 270.
int Rotation(const AVStream* stream);

// The stream's own timestamps where the clip's time 0 lies: the start of the
// file, so that the picture keeps with the sound FFmpeg mixes from it.
int64_t ClipOrigin(const AVFormatContext* format, const AVStream* stream);

// A decoder for the stream, on every core when `threads`.
Result<CodecPtr> OpenCodec(const AVStream* stream, bool threads);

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

// The clip's length: what its header claims, but never more than its
// packets hold (a header may claim 4,294,967,295 ms, or count a 2 s file in
// a time base of zero as 2,000 s). The packets are read, not decoded.
Result<int64_t> DurationMs(const std::string& path);

}  // namespace zelk::infrastructure::media
