// Video clips decoded in the process with FFmpeg's libraries: libavformat
// reads the file (through a descriptor opened by our own rules), libavcodec
// decodes, libswscale converts to the canvas's pixels at the size drawn.
#include "backend/infrastructure/media/libav_video_decoding.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "backend/infrastructure/media/libav_clip_decoder.h"
#include "backend/infrastructure/media/libav_input.h"
#include "backend/infrastructure/media/libav_preview_copy.h"

namespace zelk::infrastructure::media {

using domain::media::ClipTimeZero;
using domain::media::IClipDecoder;
using domain::media::IVideoDecoding;
using domain::media::KeyFrameIndex;
using domain::media::VideoClipInfo;

namespace {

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
    const AVRational rate = av_guess_frame_rate(format, const_cast<AVStream*>(stream), nullptr);
    if (rate.num > 0 && rate.den > 0) {
      const double fps = av_q2d(rate);
      // A rate beyond any camera's is a container's time base, not a rate.
      if (fps > 0 && fps <= 1000) info.frameRate = std::round(fps * 100) / 100;
    }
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
    return OpenClipDecoder(path, std::move(keyFrames), keepFrames, zero);
  }

  Status WritePreviewCopy(const std::string& path, const std::string& copyPath, int width,
                          int height, std::stop_token stop) override {
    return media::WritePreviewCopy(path, copyPath, width, height, std::move(stop));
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
