/*
 * Converts image files to and from the canvas's layout, one native-endian 32-bit word per pixel
 * with alpha in the top byte and colour premultiplied by it. SniffPicture tells PNG from JPEG by
 * their leading bytes; the JPEG path uses libjpeg-turbo and the PNG path libspng, and both give a
 * Picture whose stride is four bytes per pixel of width. A JPEG can be shrunk by a power of two
 * while it decodes, and HalvePicture shrinks a decoded picture by averaging two-by-two blocks.
 * Library handles are held by unique_ptr with the closers below, so every early return frees them.
 */
#include "backend/render/picture_codec.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "backend/domain/services/media_limits.h"

namespace zelk::render {

namespace models = domain::models;
namespace services = domain::services;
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

// A head shorter than the signature it is checked against is Unknown, never a partial match.
PictureKind SniffPicture(std::string_view head) {
  if (head.size() >= 8 && head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
    return PictureKind::Png;
  if (head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xFF &&
      static_cast<unsigned char>(head[1]) == 0xD8 && static_cast<unsigned char>(head[2]) == 0xFF) {
    return PictureKind::Jpeg;
  }
  return PictureKind::Unknown;
}

// Odd sizes round up: a width of 5 gives 3, and for x = 2 both x0 and x1 are 4, so the edge pixel
// is averaged with itself.
models::Picture HalvePicture(const models::Picture& picture) {
  models::Picture half;
  half.width = (picture.width + 1) / 2;
  half.height = (picture.height + 1) / 2;
  half.stride = half.width * 4;
  half.hasAlpha = picture.hasAlpha;
  half.pixels.resize(static_cast<size_t>(half.stride) * half.height);
  for (int y = 0; y < half.height; ++y) {
    const int y0 = y * 2, y1 = std::min(y0 + 1, picture.height - 1);
    const auto* row0 = reinterpret_cast<const uint32_t*>(picture.pixels.data() +
                                                         static_cast<size_t>(y0) * picture.stride);
    const auto* row1 = reinterpret_cast<const uint32_t*>(picture.pixels.data() +
                                                         static_cast<size_t>(y1) * picture.stride);
    auto* out =
        reinterpret_cast<uint32_t*>(half.pixels.data() + static_cast<size_t>(y) * half.stride);
    for (int x = 0; x < half.width; ++x) {
      const int x0 = x * 2, x1 = std::min(x0 + 1, picture.width - 1);
      const uint32_t p[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
      uint32_t result = 0;
      // Each 8-bit channel of the premultiplied word, averaged with rounding.
      for (int shift = 0; shift < 32; shift += 8) {
        // Starting at 2 rounds the quarter to nearest: 1+1+2+2 = 6, plus 2 is 8, shifted right by
        // 2 gives 2. The sum is at most 1022, so after the shift it stays within its own byte.
        uint32_t sum = 2;
        for (uint32_t v : p) sum += (v >> shift) & 0xFF;
        result |= (sum >> 2) << shift;
      }
      out[x] = result;
    }
  }
  return half;
}

// Reads the header first so the size limit is checked before any pixel memory is allocated.
Result<models::Picture> DecodeJpeg(std::string_view bytes, int scaleDenominator) {
  std::unique_ptr<void, TurboJpegCloser> handle(tjInitDecompress());
  if (!handle) return Fail("jpeg: cannot create decoder");
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) !=
      0) {
    return Fail(std::string("jpeg: ") + tjGetErrorStr2(handle.get()));
  }
  if (width <= 0 || height <= 0) return Fail("jpeg: invalid image size");
  // Refused from its header: the decoder would need memory for the whole
  // picture (several times over when it is progressive) before drawing any.
  if (int64_t{width} * height > services::kMaxPicturePixels) {
    return Fail(
        codes::ResourceTooLarge,
        "jpeg: the picture is " + services::DescribePictureSize(width, height) +
            ", larger than a picture may be",
        {{"size", services::DescribePictureSize(width, height)}, {"limit", "100 megapixels"}});
  }
  // Other denominators decode at full size. TJSCALED rounds up, so a width of 101 at one half
  // becomes 51.
  if (scaleDenominator == 2 || scaleDenominator == 4 || scaleDenominator == 8) {
    const tjscalingfactor factor{1, scaleDenominator};
    width = TJSCALED(width, factor);
    height = TJSCALED(height, factor);
  }
  models::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.stride = width * 4;
  picture.hasAlpha = false;
  // The buffer matches the scaled size; passing that size to tjDecompress2 is what selects the
  // scaling.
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

// Chroma is subsampled 4:2:0. The library allocates the output buffer, which is copied into the
// string and then freed on both the failing and the succeeding path.
Result<std::string> EncodeJpeg(const models::Picture& picture, int quality) {
  std::unique_ptr<void, TurboJpegCloser> handle(tjInitCompress());
  if (!handle) return Fail("jpeg: cannot create encoder");
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (tjCompress2(handle.get(), picture.pixels.data(), picture.width, picture.stride,
                  picture.height, kJpegPixelFormat, &buffer, &size, TJSAMP_420, quality,
                  TJFLAG_ACCURATEDCT) != 0) {
    if (buffer) tjFree(buffer);
    return Fail(std::string("jpeg: ") + tjGetErrorStr2(handle.get()));
  }
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  tjFree(buffer);
  return bytes;
}

Result<models::Picture> DecodePng(std::string_view bytes) {
  std::unique_ptr<spng_ctx, SpngCloser> context(spng_ctx_new(0));
  if (!context) return Fail("png: cannot create decoder");
  // Pictures are shown as stored; a failing checksum of an ancillary chunk is
  // not worth refusing the picture for.
  spng_set_crc_action(context.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  // Refuses a picture more than 65536 pixels wide or high before it is decoded.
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
  // SPNG_DECODE_TRNS turns the transparency of palette and grey images into alpha, so every format
  // comes out as straight RGBA.
  std::vector<uint8_t> rgba(decodedSize);
  if (int rc = spng_decode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8,
                                 SPNG_DECODE_TRNS);
      rc != 0) {
    return Fail(std::string("png: ") + spng_strerror(rc));
  }
  models::Picture picture;
  picture.width = static_cast<int>(header.width);
  picture.height = static_cast<int>(header.height);
  picture.stride = picture.width * 4;
  picture.pixels.resize(rgba.size());
  // Set only when some pixel is not fully opaque, so an RGBA file whose alpha is all 255 counts as
  // opaque.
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

}  // namespace zelk::render
