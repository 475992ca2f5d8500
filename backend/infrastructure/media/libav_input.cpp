/*
 * These are libav helpers shared by the clip readers. They turn library error codes into Error
 * values, pick a file's moving-picture stream and mute the rest, and open a decoder for it after a
 * size check. They also read a stream's display rotation and its time origin. DurationMs opens the
 * file on its own and reads every packet to find where the media really ends.
 */
#include "backend/infrastructure/media/libav_input.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/display.h>
}

namespace zelk::infrastructure::media {
namespace {

std::string LibraryText(int code) {
  // The buffer is sized to libav's longest error text and zeroed, so the result is always a
  // terminated string.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

Error LibraryError(const std::string& what, int code) {
  return Error(what + ": " + LibraryText(code));
}

Status CheckFrameSize(int64_t width, int64_t height) {
  // The product is taken in int64_t, so large sides such as 100000×100000 do not overflow before
  // they are compared.
  if (width * height > services::kMaxClipFramePixels) {
    const std::string size = services::DescribePictureSize(width, height);
    return Fail(
        codes::ResourceTooLarge,
        "the clip's frames are " + size + ", larger than the 8192×8192 a clip's frame may have",
        {{"size", size}, {"limit", "8192×8192"}});
  }
  return Ok();
}

int PictureStream(AVFormatContext* format) {
  // The library's best video stream is preferred unless it is an attached picture such as cover
  // art. Otherwise the first video stream that is not one is taken, and -1 is returned when there
  // is none.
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

Result<PictureInput> OpenPictures(const std::string& path) {
  auto input = Input::Open(path);
  if (!input) return std::unexpected(input.error());
  AVFormatContext* format = (*input)->format();
  const int stream = PictureStream(format);
  if (stream < 0)
    return Fail(codes::ClipNoVideoStream, "the file has no video stream", {{"path", path}});
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    // The demuxer drops the packets of every other stream, so reading returns only picture
    // packets.
    if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
  }
  return PictureInput{std::move(*input), stream};
}

int Rotation(const AVStream* stream) {
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (matrix == nullptr) return 0;
  // av_display_rotation_get gives degrees anticlockwise, and the negation makes them clockwise. A
  // matrix angle of 90 gives -90, quarter -1, then ((-1 % 4) + 4) % 4 = 3, so the result is 270. A
  // non-finite angle counts as upright.
  const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (!std::isfinite(angle)) return 0;
  const long quarter = std::lround(angle / 90.0);
  return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

int64_t ClipOrigin(const AVFormatContext* format, const AVStream* stream) {
  if (format->start_time != AV_NOPTS_VALUE) {
    // start_time is in AV_TIME_BASE microseconds. For example, 1,000,000 with a stream time base
    // of 1/90000 gives 90000.
    return av_rescale_q(format->start_time, AV_TIME_BASE_Q, stream->time_base);
  }
  return stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
}

Result<CodecPtr> OpenCodec(const AVStream* stream, bool threads) {
  // The size is checked before anything is allocated, and max_pixels below also catches frames
  // that turn out larger than the stream claimed.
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
  // This lets the decoder read packet timestamps in the stream's own units.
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

Result<int64_t> DurationMs(const std::string& path) {
  auto input = Input::Open(path);
  if (!input) return std::unexpected(input.error());
  AVFormatContext* format = (*input)->format();
  const int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
  // The container's claimed duration, converted from microseconds to milliseconds; it counts as 0
  // when the container does not know it.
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
      // start is in microseconds, so start / 1000 makes the packet's end relative to the file
      // start, in milliseconds.
      held = std::max(held, av_rescale_q(end, stream->time_base, {1, 1000}) - start / 1000);
    }
    av_packet_unref(packet.get());
  }
  if (held <= 0) return claimed;
  // The smaller of the claim and the packets' real end wins when both are known. For example, a
  // claim of 10000 with packets ending at 9960 gives 9960.
  return claimed > 0 ? std::min(claimed, held) : held;
}

}  // namespace zelk::infrastructure::media
