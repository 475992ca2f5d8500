/*
 * Encodes premultiplied canvas pixels as a PNG holding a single IDAT chunk. EncodePng converts
 * each row to RGB or straight-alpha RGBA with ConvertRow, then filters it with FilterRow against
 * the previously converted row, writing into one buffer that is compressed in a single call.
 * Compression uses libdeflate when it is built in and chosen, otherwise zlib. The result is the
 * signature followed by the IHDR, IDAT and IEND chunks, each framed by PutChunk. On each thread,
 * the libdeflate compressor is kept and reused until a different level is asked for.
 */
#include "backend/render/png_writer.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#ifdef ZELK_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace zelk::render {
namespace {

// Writes the value big-endian, which is how PNG stores every chunk length, image dimension and
// CRC.
void PutU32(std::string& out, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out.append(bytes, 4);
}

void PutChunk(std::string& out, const char type[4], const uint8_t* data, size_t size) {
  PutU32(out, static_cast<uint32_t>(size));
  // The CRC covers the type and the data but not the length, so the position where the type starts
  // is remembered before anything else is appended.
  const size_t typeAt = out.size();
  out.append(type, 4);
  if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
  // The pointer is taken only after the last append, because any append can reallocate the string
  // and move its bytes.
  const auto* crcStart = reinterpret_cast<const Bytef*>(out.data() + typeAt);
  // crc32_z(0, nullptr, 0) yields zlib's initial CRC value, which is then extended over size + 4
  // bytes: the type plus the data.
  PutU32(out, static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), crcStart, size + 4)));
}

// Rounds to the nearest value: c=64 with a=128 gives (16320+64)/128 = 128. A zero alpha has no
// colour to recover, so it gives 0.
uint8_t Unpremultiply(uint32_t c, uint32_t a) {
  return a == 0 ? 0 : static_cast<uint8_t>((c * 255 + a / 2) / a);
}

// Converts one canvas row into PNG samples (RGB or RGBA).
void ConvertRow(const uint32_t* in, int width, bool opaque, uint8_t* out) {
  // When the caller declares the picture opaque, the stored channels are taken as they are and
  // alpha is dropped. Each pixel becomes R, G, B, read from the 0xAARRGGBB word.
  if (opaque) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = in[x];
      out[0] = static_cast<uint8_t>(p >> 16);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p);
      out += 3;
    }
    return;
  }
  for (int x = 0; x < width; ++x) {
    const uint32_t p = in[x];
    const uint32_t a = p >> 24;
    out[0] = Unpremultiply((p >> 16) & 0xFF, a);
    out[1] = Unpremultiply((p >> 8) & 0xFF, a);
    out[2] = Unpremultiply(p & 0xFF, a);
    out[3] = static_cast<uint8_t>(a);
    out += 4;
  }
}

// The Paeth predictor picks whichever of left (a), above (b) or upper-left (c) is closest to
// a+b−c. Ties go to left, then to above. For example, a=10, b=20, c=15 gives p=15 with distances
// 5, 5 and 0, so c is chosen.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// Writes the filter byte and the filtered samples of one row.
void FilterRow(PngOptions::Filter filter, const uint8_t* row, const uint8_t* previous,
               size_t length, int bpp, uint8_t* out) {
  // The first byte is the PNG filter type: 0 None, 1 Sub, 2 Up, 4 Paeth.
  switch (filter) {
    case PngOptions::Filter::None:
      out[0] = 0;
      std::memcpy(out + 1, row, length);
      return;
    case PngOptions::Filter::Sub:
      out[0] = 1;
      // The first pixel of a row has no left neighbour, so its bytes are stored as they are.
      for (int i = 0; i < bpp; ++i) out[1 + i] = row[i];
      for (size_t i = bpp; i < length; ++i)
        out[1 + i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
      return;
    case PngOptions::Filter::Up:
      out[0] = 2;
      // On the first row `previous` is null, so "above" counts as zero and Up stores the row
      // unchanged.
      for (size_t i = 0; i < length; ++i)
        out[1 + i] = static_cast<uint8_t>(row[i] - (previous ? previous[i] : 0));
      return;
    case PngOptions::Filter::Paeth:
      out[0] = 4;
      for (size_t i = 0; i < length; ++i) {
        // Neighbours outside the image count as zero, as the PNG format requires of both the
        // encoder and the decoder.
        const int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
        const int b = previous ? previous[i] : 0;
        const int c = previous && i >= static_cast<size_t>(bpp) ? previous[i - bpp] : 0;
        // The difference wraps modulo 256; the decoder adds the same prediction back.
        out[1 + i] = static_cast<uint8_t>(row[i] - Paeth(a, b, c));
      }
      return;
  }
}

// Compresses in one shot. Window bits of 15 give the zlib wrapper that PNG expects, and an output
// buffer of deflateBound's size lets a single Z_FINISH call finish the stream.
Result<std::vector<uint8_t>> CompressZlib(const std::vector<uint8_t>& raw,
                                          const PngOptions& options) {
  z_stream stream{};
  if (deflateInit2(&stream, options.level, Z_DEFLATED, 15, 8, options.zlibStrategy) != Z_OK) {
    return Fail("zlib: cannot start compression");
  }
  std::vector<uint8_t> out(deflateBound(&stream, raw.size()));
  stream.next_in = const_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  // total_out is read before deflateEnd frees the stream state.
  const size_t written = stream.total_out;
  deflateEnd(&stream);
  // Any result other than Z_STREAM_END means the stream was not completed, so the output is
  // discarded.
  if (rc != Z_STREAM_END) return Fail("zlib: compression failed");
  out.resize(written);
  return out;
}

#ifdef ZELK_HAVE_LIBDEFLATE
struct CompressorCloser {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

Result<std::vector<uint8_t>> CompressLibdeflate(const std::vector<uint8_t>& raw, int level) {
  // A compressor holds large tables; each drawing thread keeps its own.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorCloser> compressor;
  thread_local int compressorLevel = -1;
  if (!compressor || compressorLevel != level) {
    compressor.reset(libdeflate_alloc_compressor(level));
    compressorLevel = level;
    if (!compressor) return Fail("libdeflate: cannot start compression");
  }
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
  const size_t written =
      libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data(), out.size());
  // libdeflate returns 0 when the output does not fit; with a buffer of the bound's size, that is
  // treated as a failure.
  if (written == 0) return Fail("libdeflate: compression failed");
  out.resize(written);
  return out;
}
#endif

}  // namespace

// These are the PngOptions defaults: libdeflate at level 1 with the Sub filter.
PngOptions FastPngOptions() { return {}; }

Result<std::string> EncodePng(const uint8_t* pixels, int width, int height, int stride, bool opaque,
                              const PngOptions& options) {
  if (width <= 0 || height <= 0) {
    return Fail("png: invalid image size: " + std::to_string(width) + "x" + std::to_string(height));
  }
  const int bpp = opaque ? 3 : 4;
  const size_t rowLength = static_cast<size_t>(width) * bpp;
  // In the filtered stream, every row is preceded by its one filter-type byte, hence rowLength + 1
  // bytes per row.
  std::vector<uint8_t> raw((rowLength + 1) * static_cast<size_t>(height));
  std::vector<uint8_t> row(rowLength), previous(rowLength);
  for (int y = 0; y < height; ++y) {
    // `stride` counts bytes, so each row's start is computed in bytes before the row is read as
    // 32-bit words.
    ConvertRow(reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride), width,
               opaque, row.data());
    FilterRow(options.filter, row.data(), y > 0 ? previous.data() : nullptr, rowLength, bpp,
              raw.data() + static_cast<size_t>(y) * (rowLength + 1));
    // The converted row becomes `previous` for the next row. The old buffer is reused and is fully
    // overwritten by ConvertRow.
    row.swap(previous);
  }

  Result<std::vector<uint8_t>> compressed = std::unexpected(Error("png: no compressor"));
#ifdef ZELK_HAVE_LIBDEFLATE
  // Without libdeflate built in, this branch vanishes and every request, including one for
  // Libdeflate, goes to zlib.
  if (options.compressor == PngOptions::Compressor::Libdeflate)
    compressed = CompressLibdeflate(raw, options.level);
  else
#endif
    compressed = CompressZlib(raw, options);
  if (!compressed) return std::unexpected(compressed.error());

  std::string out;
  // The extra 64 bytes cover the 8-byte signature plus three chunks' framing and the 13-byte
  // header: 57 bytes in all.
  out.reserve(compressed->size() + 64);
  out.append("\x89PNG\r\n\x1a\n", 8);
  uint8_t header[13];
  const auto be32 = [](uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
  };
  be32(header, static_cast<uint32_t>(width));
  be32(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;               // bit depth
  header[9] = opaque ? 2 : 6;  // colour type: RGB or RGBA
  header[10] = 0;              // deflate
  header[11] = 0;              // adaptive filtering
  header[12] = 0;              // no interlace
  PutChunk(out, "IHDR", header, sizeof header);
  PutChunk(out, "IDAT", compressed->data(), compressed->size());
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace zelk::render
