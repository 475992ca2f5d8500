#include "backend/infrastructure/media/libav_conversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace zelk::infrastructure::media {
namespace {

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

}  // namespace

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

}  // namespace zelk::infrastructure::media
