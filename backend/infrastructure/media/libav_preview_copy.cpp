/*
 * WritePreviewCopy hands its work to PreviewCopyWriter. Write makes a hidden temporary file beside
 * the copy, and write() fills it. write() reads the clip's picture stream through FrameReader,
 * draws each frame with ConvertFrame into an RGB buffer, turns it into full-range YUV with
 * libswscale, and passes it to encode(), which sends the JPEG packets to a NUT muxer. That muxer
 * writes through WritePacket and SeekOutput into the writer's own descriptor. Only after close()
 * has flushed and released everything is the file renamed into place.
 */
#include "backend/infrastructure/media/libav_preview_copy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "backend/infrastructure/media/libav_conversion.h"
#include "backend/infrastructure/media/libav_input.h"

namespace zelk::infrastructure::media {
namespace {

// Writes the preview's copy of a clip: each frame decoded, turned upright and
// scaled, then encoded on its own as a JPEG picture (Motion JPEG) into a NUT
// file, a container that keeps the original's time base, so every frame
// keeps its timestamp exactly. The file is written beside its place under a
// temporary name and renamed over it once whole.
class PreviewCopyWriter {
 public:
  static Status Write(const std::string& path, const std::string& copyPath, int width, int height,
                      std::stop_token stop) {
    // A zero or negative size would make an encoder and a buffer with no pixels, so it is refused
    // before any file is made.
    if (width <= 0 || height <= 0) return Fail("invalid picture size");
    const size_t slash = copyPath.find_last_of('/');
    // With no slash, npos + 1 wraps to 0. So "a.nut" gives folder "." and temporary
    // "./.a.nut.tmp-XXXXXX".
    const std::string folder = slash == std::string::npos ? "." : copyPath.substr(0, slash);
    ZELK_TRY(CheckNoLinks(folder));
    std::string temporary = folder + "/." + copyPath.substr(slash + 1) + ".tmp-XXXXXX";
    // mkostemp replaces the six X's with unique characters and creates the file with mode 0600.
    // The file stays in the same folder, so the later rename never crosses file systems.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return Fail("open " + copyPath + ": " + SystemErrorText(errno));
    PreviewCopyWriter writer(fd);
    Status written = writer.write(path, width, height, stop);
    // The copy is closed before the rename, so every buffered byte is flushed and the descriptor
    // released first.
    writer.close();
    if (written && ::rename(temporary.c_str(), copyPath.c_str()) != 0) {
      written = Fail("rename " + copyPath + ": " + SystemErrorText(errno));
    }
    // On any failure the temporary file is removed. copyPath then either keeps what it held before
    // or receives a whole new copy in one step.
    if (!written) ::unlink(temporary.c_str());
    return written;
  }

  // close() is safe to call twice, so the destructor also frees what an early return from write()
  // left open.
  ~PreviewCopyWriter() { close(); }
  PreviewCopyWriter(const PreviewCopyWriter&) = delete;
  PreviewCopyWriter& operator=(const PreviewCopyWriter&) = delete;

 private:
  // How coarse the pictures are (2 finest, 31 coarsest): fine enough that a
  // preview cannot tell, a tenth of the size of the finest.
  static constexpr int kQuality = 5;

  explicit PreviewCopyWriter(int fd) : fd_(fd) {}

  // The I/O context and its buffer belong to this writer because of the custom I/O flag. They are
  // flushed and freed here, before the format context that points at them.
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

  // Loops until the whole block is written, continuing after short writes and retrying when a
  // signal interrupts. Any other error is handed back to libavformat as an AVERROR code.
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
    // The muxer cannot learn the file's size through this callback. AVSEEK_FORCE is masked off
    // because lseek knows only SEEK_SET, SEEK_CUR and SEEK_END.
    if (whence & AVSEEK_SIZE) return AVERROR(ENOSYS);
    const off_t at = ::lseek(writer->fd_, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }

  Status write(const std::string& path, int width, int height, const std::stop_token& stop) {
    auto opened = OpenPictures(path);
    if (!opened) return std::unexpected(opened.error());
    const AVStream* stream = opened->format()->streams[opened->stream];
    // Decoding may use every core. The frames still come out in order, one per Next().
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
    // The encoder counts time in the source stream's time base, so a decoded timestamp is given to
    // the encoder unchanged.
    encoder->time_base = stream->time_base;
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    // With AV_CODEC_FLAG_QSCALE, global_quality fixes the quantiser. FF_QP2LAMBDA × 5 holds every
    // picture at quantiser 5 instead of aiming at a bit rate.
    encoder->global_quality = FF_QP2LAMBDA * kQuality;
    if (int ready = avcodec_open2(encoder.get(), jpeg, nullptr); ready < 0) {
      return std::unexpected(LibraryError("failed to open the picture encoder", ready));
    }

    if (int made = avformat_alloc_output_context2(&output_, nullptr, "nut", nullptr); made < 0) {
      return std::unexpected(LibraryError("failed to make the preview copy", made));
    }
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    // The buffer is freed here only when no I/O context took it. Once one exists, close() frees
    // it.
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
    // The muxer may settle on another time base when the header is written. That is why encode()
    // rescales each packet from the encoder's time base to this stream's.
    out->time_base = stream->time_base;
    if (int copied = avcodec_parameters_from_context(out->codecpar, encoder.get()); copied < 0) {
      return std::unexpected(LibraryError("failed to make the preview copy", copied));
    }
    if (int header = avformat_write_header(output_, nullptr); header < 0) {
      return std::unexpected(LibraryError("failed to write the preview copy", header));
    }

    // One picture buffer serves every frame. av_frame_make_writable later gives it fresh memory if
    // the encoder still holds a reference to the last one.
    FramePtr picture(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!picture || !packet) return Fail("out of memory");
    picture->width = width;
    picture->height = height;
    picture->format = AV_PIX_FMT_YUVJ420P;
    picture->color_range = AVCOL_RANGE_JPEG;
    if (int got = av_frame_get_buffer(picture.get(), 0); got < 0) return Fail("out of memory");
    // RGB32 takes 4 bytes a pixel, so 1280×720 needs 3,686,400 bytes. The size_t cast keeps width
    // × height from overflowing int.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 4);
    // Source and target sizes are equal, so only the pixel format changes. Point sampling is
    // enough.
    SwsPtr toYuv(sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, AV_PIX_FMT_YUVJ420P,
                                SWS_POINT, nullptr, nullptr, nullptr));
    if (!toYuv) return Fail("cannot convert pictures for the preview copy");
    // The JPEG pictures are full range BT.601, as any JPEG decoder reads them.
    sws_setColorspaceDetails(toYuv.get(), sws_getCoefficients(SWS_CS_ITU601), 1,
                             sws_getCoefficients(SWS_CS_ITU601), 1, 0, 1 << 16, 1 << 16);

    FrameReader reader(opened->format(), opened->stream, decoder->get());
    // The previous output timestamp keeps each frame's pts strictly above the one before, which
    // the muxer requires.
    int64_t last = INT64_MIN;
    for (;;) {
      // A stop request is seen once per frame. The temporary file is then unlinked by Write.
      if (stop.stop_requested()) return Fail("the preview copy was stopped");
      auto next = reader.Next();
      if (!next) return std::unexpected(next.error());
      if (!*next) break;
      const AVFrame& frame = **next;
      // The decoder's own timestamps, as a preview of the original finds them.
      int64_t pts =
          frame.best_effort_timestamp == AV_NOPTS_VALUE ? origin : frame.best_effort_timestamp;
      // With origin 1000, frames at 1000, 1000 and 1040 become 0, 1 and 40. A later frame with no
      // timestamp counts as the origin, giving max(0, 41) = 41.
      pts = std::max(pts - origin, last == INT64_MIN ? pts - origin : last + 1);
      last = pts;
      // ConvertFrame gets the rotation and the target size and writes into rgb, whose row stride
      // is width × 4.
      ZELK_TRY(ConvertFrame(frame, rotation, width, height, rgb.data()));
      if (int writable = av_frame_make_writable(picture.get()); writable < 0)
        return Fail("out of memory");
      const uint8_t* planes[1] = {rgb.data()};
      const int strides[1] = {width * 4};
      sws_scale(toYuv.get(), planes, strides, 0, height, picture->data, picture->linesize);
      picture->pts = pts;
      ZELK_TRY(encode(encoder.get(), picture.get(), packet.get(), out));
    }
    // A null frame flushes the encoder, so the last pictures it holds are written before the
    // trailer.
    ZELK_TRY(encode(encoder.get(), nullptr, packet.get(), out));
    if (int trailer = av_write_trailer(output_); trailer < 0) {
      return std::unexpected(LibraryError("failed to write the preview copy", trailer));
    }
    // The data must reach the disk before the rename makes the copy visible. EINVAL, from files
    // that cannot be synced, is not treated as failure.
    if (::fsync(fd_) != 0 && errno != EINVAL)
      return Fail("sync preview copy: " + SystemErrorText(errno));
    return Ok();
  }

  // Sends one frame, or null to flush, then drains every packet it produced. EAGAIN means the
  // encoder wants more input, and AVERROR_EOF that a flush is complete; both end the loop
  // successfully.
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

  // The descriptor from mkostemp, owned by the writer and closed in close(). The muxer context
  // stays null until write() makes it.
  int fd_ = -1;
  AVFormatContext* output_ = nullptr;
};

}  // namespace

Status WritePreviewCopy(const std::string& path, const std::string& copyPath, int width, int height,
                        std::stop_token stop) {
  return PreviewCopyWriter::Write(path, copyPath, width, height, std::move(stop));
}

}  // namespace zelk::infrastructure::media
