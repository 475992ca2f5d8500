#include "backend/domain/services/media_probe.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend/base/process.h"
#include "backend/base/text.h"

namespace zelk::domain::services {
namespace {

struct FileCloser {
  void operator()(FILE* file) const {
    if (file) std::fclose(file);
  }
};

uint32_t BigEndian32(const unsigned char* bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

uint16_t BigEndian16(const unsigned char* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

Result<PictureSize> PngSize(FILE* file) {
  unsigned char header[24];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return Fail("unexpected EOF");
  if (std::memcmp(header + 12, "IHDR", 4) != 0) return Fail("png: invalid format: missing IHDR chunk");
  return PictureSize{BigEndian32(header + 16), BigEndian32(header + 20)};
}

Result<PictureSize> JpegSize(FILE* file) {
  // After the start-of-image marker, walk the segments up to a start-of-frame.
  for (int guard = 0; guard < 10000; ++guard) {
    int byte = std::fgetc(file);
    if (byte == EOF) return Fail("unexpected EOF");
    if (byte != 0xFF) continue;
    int marker;
    do {
      marker = std::fgetc(file);
    } while (marker == 0xFF);
    if (marker == EOF) return Fail("unexpected EOF");
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    if (marker == 0xD9) return Fail("jpeg: missing SOF marker");
    unsigned char length_bytes[2];
    if (std::fread(length_bytes, 1, 2, file) != 2) return Fail("unexpected EOF");
    int length = BigEndian16(length_bytes);
    if (length < 2) return Fail("jpeg: invalid segment length");
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      unsigned char frame[5];
      if (std::fread(frame, 1, 5, file) != 5) return Fail("unexpected EOF");
      return PictureSize{BigEndian16(frame + 3), BigEndian16(frame + 1)};
    }
    if (std::fseek(file, length - 2, SEEK_CUR) != 0) return Fail("unexpected EOF");
  }
  return Fail("jpeg: missing SOF marker");
}

}  // namespace

Result<PictureSize> ReadPictureSize(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    std::string reason = std::strerror(errno);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return FailWrap("failed to open image file", Error("open " + path + ": " + reason));
  }
  unsigned char magic[8] = {};
  size_t got = std::fread(magic, 1, sizeof magic, file.get());
  std::rewind(file.get());
  Result<PictureSize> size = Fail("image: unknown format");
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got == 8 && std::memcmp(magic, kPng, 8) == 0) {
    size = PngSize(file.get());
  } else if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
    size = JpegSize(file.get());
  }
  if (!size) return FailWrap("failed to decode image config", size.error());
  return size;
}

Result<int64_t> ProbeAudioDurationMs(const std::string& path) {
  auto probed = RunProcess("ffprobe", {"-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                           {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt,
                            .environment = ToolEnvironment()});
  if (!probed) {
    if (probed.error().Code() == codes::ProgramNotFound.name) {
      return std::unexpected(WrapCoded(codes::FfprobeMissing, "failed to execute ffprobe", probed.error()));
    }
    return FailWrap("failed to execute ffprobe", probed.error());
  }
  std::string text = probed->output;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
  const std::optional<double> parsed = ParseReal(text);
  const double seconds = parsed.value_or(0.0);
  if (!parsed || !std::isfinite(seconds) || seconds < 0 || seconds > 1e12) {
    return FailWrap("failed to parse duration",
                    Error("invalid number: \"" + text + "\""));
  }
  return static_cast<int64_t>(seconds * 1000);
}

}  // namespace zelk::domain::services
