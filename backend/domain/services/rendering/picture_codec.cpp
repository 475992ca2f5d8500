#include "backend/domain/services/rendering/picture_codec.h"

#include <spng.h>
#include <turbojpeg.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zelk::domain::rendering {
namespace {

// The canvas keeps a pixel as one native-endian 32-bit word 0xAARRGGBB.
constexpr int kJpegPixelFormat = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;

struct TurboJpegCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

struct SpngCloser {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

Result<models::Picture> DecodeJpeg(std::string_view bytes) {
  std::unique_ptr<void, TurboJpegCloser> handle(tjInitDecompress());
  if (!handle) return Fail("jpeg: cannot create decoder");
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) {
    return Fail(std::string("jpeg: ") + tjGetErrorStr2(handle.get()));
  }
  if (width <= 0 || height <= 0) return Fail("jpeg: invalid image size");
  models::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.stride = width * 4;
  picture.hasAlpha = false;
  picture.pixels.resize(static_cast<size_t>(picture.stride) * height);
  // Accurate DCT so that pictures look as stored; fast upsampling is not used either.
  if (tjDecompress2(handle.get(), data, size, picture.pixels.data(), width, picture.stride, height,
                    kJpegPixelFormat, TJFLAG_ACCURATEDCT) != 0) {
    // A warning (for example a truncated file whose visible part decoded) is
    // not an error for the viewer.
    if (tjGetErrorCode(handle.get()) != TJERR_WARNING) {
      return Fail(std::string("jpeg: ") + tjGetErrorStr2(handle.get()));
    }
  }
  return picture;
}

Result<models::Picture> DecodePng(std::string_view bytes) {
  std::unique_ptr<spng_ctx, SpngCloser> context(spng_ctx_new(0));
  if (!context) return Fail("png: cannot create decoder");
  // Pictures are shown as stored; a failing checksum of an ancillary chunk is
  // not worth refusing the picture for.
  spng_set_crc_action(context.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  spng_set_image_limits(context.get(), 1 << 16, 1 << 16);
  if (int rc = spng_set_png_buffer(context.get(), bytes.data(), bytes.size()); rc != 0) {
    return Fail(std::string("png: ") + spng_strerror(rc));
  }
  spng_ihdr header{};
  if (int rc = spng_get_ihdr(context.get(), &header); rc != 0) {
    return Fail(std::string("png: ") + spng_strerror(rc));
  }
  size_t decodedSize = 0;
  if (int rc = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &decodedSize); rc != 0) {
    return Fail(std::string("png: ") + spng_strerror(rc));
  }
  std::vector<uint8_t> rgba(decodedSize);
  if (int rc = spng_decode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
      rc != 0) {
    return Fail(std::string("png: ") + spng_strerror(rc));
  }
  models::Picture picture;
  picture.width = static_cast<int>(header.width);
  picture.height = static_cast<int>(header.height);
  picture.stride = picture.width * 4;
  picture.pixels.resize(rgba.size());
  bool hasAlpha = false;
  const size_t count = static_cast<size_t>(picture.width) * picture.height;
  auto* out = reinterpret_cast<uint32_t*>(picture.pixels.data());
  for (size_t i = 0; i < count; ++i) {
    const uint32_t r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2], a = rgba[i * 4 + 3];
    if (a == 255) {
      out[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
      continue;
    }
    hasAlpha = true;
    // Premultiply with rounding, as the canvas expects.
    const auto mul = [a](uint32_t c) {
      uint32_t t = c * a + 128;
      return (t + (t >> 8)) >> 8;
    };
    out[i] = (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
  }
  picture.hasAlpha = hasAlpha;
  return picture;
}

}  // namespace zelk::domain::rendering
