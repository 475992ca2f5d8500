/*
 * Makes test images in memory: solid and noise PNGs through libspng, a solid JPEG through
 * libjpeg-turbo, a decoder that turns PNG bytes back into RGBA samples for probing, and a solid
 * Picture filled directly. The two PNG builders fill an RGBA buffer and share one encoder.
 */
#include "tests/support/image_fixtures.h"

#include <spng.h>
#include <turbojpeg.h>

#include <memory>
#include <vector>

namespace zelk::rendering_test {

namespace {

// A PNG of RGBA samples.
std::string EncodePng(int width, int height, std::vector<uint8_t>& pixels) {
  // Encodes to an in-memory buffer as 8-bit RGBA, so pixels must hold width × height × 4 bytes;
  // the library's buffer is copied into the string and then freed.
  spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = static_cast<uint32_t>(width);
  header.height = static_cast<uint32_t>(height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(context, &header);
  spng_encode_image(context, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(context, &size, &error);
  std::string out(static_cast<const char*>(buffer), size);
  std::free(buffer);
  spng_ctx_free(context);
  return out;
}

}  // namespace

std::string SolidPng(int width, int height, Rgba color) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = color.r, pixels[i + 1] = color.g, pixels[i + 2] = color.b, pixels[i + 3] = color.a;
  }
  return EncodePng(width, height, pixels);
}

std::string NoisePng(int width, int height, uint32_t seed) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  // A seed of 0 starts the state at 1, not at 0, where xorshift would give only zeros.
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // xorshift32: the same picture for the same seed on every machine.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The low three bytes of each state become red, green and blue, and alpha is always 255.
    pixels[i] = static_cast<uint8_t>(state), pixels[i + 1] = static_cast<uint8_t>(state >> 8);
    pixels[i + 2] = static_cast<uint8_t>(state >> 16), pixels[i + 3] = 255;
  }
  return EncodePng(width, height, pixels);
}

std::string SolidJpeg(int width, int height, Rgba color) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = color.r, pixels[i + 1] = color.g, pixels[i + 2] = color.b;
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means rows of width × 3 bytes with no padding, and 4:4:4 keeps the full colour
  // resolution.
  tjCompress2(handle, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0);
  std::string out(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

Rgba DecodedPng::At(int x, int y) const {
  // Samples are row-major, four per pixel, and there is no bounds check, so x and y must lie
  // inside the image.
  const size_t at = (static_cast<size_t>(y) * width + x) * 4;
  return {static_cast<uint8_t>(rgba[at]), static_cast<uint8_t>(rgba[at + 1]), static_cast<uint8_t>(rgba[at + 2]),
          static_cast<uint8_t>(rgba[at + 3])};
}

Result<DecodedPng> ReadPng(const std::string& bytes) {
  // The deleter frees the context on every return, including the error returns.
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
  spng_set_png_buffer(context.get(), bytes.data(), bytes.size());
  spng_ihdr header{};
  if (int rc = spng_get_ihdr(context.get(), &header); rc != 0) return Fail(spng_strerror(rc));
  size_t size = 0;
  // Any PNG colour type and depth is decoded to 8-bit RGBA, so the buffer is sized for that format
  // rather than for the file's own.
  spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size);
  DecodedPng png;
  png.width = static_cast<int>(header.width);
  png.height = static_cast<int>(header.height);
  png.rgba.resize(size);
  if (int rc = spng_decode_image(context.get(), png.rgba.data(), size, SPNG_FMT_RGBA8, 0); rc != 0) {
    return Fail(spng_strerror(rc));
  }
  return png;
}

domain::models::PicturePtr SolidPicture(int width, int height, Rgba color) {
  auto picture = std::make_shared<domain::models::Picture>();
  picture->width = width;
  picture->height = height;
  picture->stride = width * 4;
  picture->pixels.resize(static_cast<size_t>(picture->stride) * height);
  auto* words = reinterpret_cast<uint32_t*>(picture->pixels.data());
  // One 32-bit word per pixel, with alpha in the top byte and then red, green and blue: red gives
  // 0xFFFF0000, and color.a is not used. On a little-endian machine the bytes lie in memory as B,
  // G, R, A.
  const uint32_t word = 0xFF000000u | (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | color.b;
  for (int i = 0; i < width * height; ++i) words[i] = word;
  return picture;
}

}  // namespace zelk::rendering_test
