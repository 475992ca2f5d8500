/*
 * Reads facts about user media files before they are accepted: the pixel size of PNG and JPEG
 * pictures, and a sound's duration, sample rates, stream count, channel count and pauses. Pictures
 * are read directly from the file's headers. Progressive JPEGs are walked to the end so their
 * scans can be counted against kMaxJpegScans. Sound facts come from ffprobe and ffmpeg, run
 * through RunProcess with UserFileInput, so each tool reads only the one local file as one of the
 * allowed containers. Results over the limits in media_limits.h are turned into the errors
 * described there.
 */
#include "backend/domain/services/media_probe.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "backend/base/process.h"
#include "backend/base/text.h"
#include "backend/domain/services/media_limits.h"

namespace zelk::domain::services {
namespace {

// Lets a unique_ptr close the FILE on every return path of ReadPictureSize.
struct FileCloser {
  void operator()(FILE* file) const {
    if (file) std::fclose(file);
  }
};

uint32_t BigEndian32(const unsigned char* bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

uint16_t BigEndian16(const unsigned char* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

// A PNG starts with an 8-byte signature and then the IHDR chunk: a 4-byte length, the type "IHDR",
// then width and height as big-endian 32-bit numbers at offsets 16 and 20. Those 24 bytes hold
// everything needed.
Result<PictureSize> PngSize(FILE* file) {
  unsigned char header[24];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return Fail("unexpected EOF");
  if (std::memcmp(header + 12, "IHDR", 4) != 0) return Fail("png: invalid format: missing IHDR chunk");
  return PictureSize{BigEndian32(header + 16), BigEndian32(header + 20)};
}

// The progressive start-of-frame markers of the JPEG standard: SOF2, SOF6, SOF10 and SOF14.
bool IsProgressiveFrame(int marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

// Skips a scan's entropy-coded data up to the marker that ends it, which is
// returned (EOF at the end of the file). Inside the data 0xFF is followed by a
// stuffed zero or a restart marker.
int SkipScanData(FILE* file) {
  for (;;) {
    // The unlocked getc skips stdio's per-call locking. The FILE is owned by one call of
    // ReadPictureSize and is not shared.
    int byte = getc_unlocked(file);
    if (byte == EOF) return EOF;
    if (byte != 0xFF) continue;
    // Any run of 0xFF fill bytes before a marker code is consumed here, so a run like FF FF D9
    // still yields D9.
    do {
      byte = getc_unlocked(file);
    } while (byte == 0xFF);
    if (byte == EOF) return EOF;
    if (byte != 0x00 && !(byte >= 0xD0 && byte <= 0xD7)) return byte;
  }
}

Result<PictureSize> JpegSize(FILE* file) {
  // After the start-of-image marker, walk the segments up to a start-of-frame.
  // A progressive picture is walked on to its end: its scans are counted, as
  // each one makes the decoder pass over the whole picture again.
  std::optional<PictureSize> size;
  int scans = 0;
  int pending = EOF;  // a marker already read at the end of a scan
  bool ended = false;
  // Caps the number of markers read, so a file of endless tiny segments cannot keep the loop
  // running. Running out of the cap leaves the loop as if the file had ended.
  for (int guard = 0; guard < 10000; ++guard) {
    int marker = pending;
    pending = EOF;
    if (marker == EOF) {
      int byte = getc_unlocked(file);
      if (byte == EOF) break;
      if (byte != 0xFF) continue;
      do {
        marker = getc_unlocked(file);
      } while (marker == 0xFF);
      if (marker == EOF) break;
    }
    // SOI, the restart markers and TEM have no length field, so nothing follows them to skip.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    if (marker == 0xD9) {
      ended = true;
      break;
    }
    unsigned char length_bytes[2];
    if (std::fread(length_bytes, 1, 2, file) != 2) break;
    int length = BigEndian16(length_bytes);
    // The length counts its own two bytes, so anything under 2 cannot describe a segment.
    if (length < 2) return Fail("jpeg: invalid segment length");
    // The C0 to CF range is start-of-frame except C4 (Huffman tables), C8 (reserved) and CC
    // (arithmetic coding conditions).
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame && !size) {
      unsigned char frame[5];
      if (std::fread(frame, 1, 5, file) != 5) return Fail("unexpected EOF");
      // A frame header holds the sample precision in byte 0, then the height and the width, both
      // 16-bit. PictureSize is given width first.
      size = PictureSize{BigEndian16(frame + 3), BigEndian16(frame + 1)};
      if (!IsProgressiveFrame(marker)) return *size;
      // Five header bytes have been read, so the seek skips only what is left. For a length of 17,
      // the seek is 17-5-2 = 10 bytes.
      length -= 5;
    }
    if (std::fseek(file, length - 2, SEEK_CUR) != 0) break;
    // For a start-of-scan, the seek has passed its header. The entropy-coded data follows and is
    // skipped to the marker that ends it, which the next iteration reads from `pending`.
    if (marker == 0xDA) {
      if (++scans > kMaxJpegScans) {
        return Fail(codes::ResourceTooLarge,
                    "the progressive JPEG has more than " + std::to_string(kMaxJpegScans) + " scans",
                    {{"size", "> " + std::to_string(kMaxJpegScans) + " scans"},
                     {"limit", std::to_string(kMaxJpegScans) + " scans"}});
      }
      pending = SkipScanData(file);
      if (pending == EOF) break;
    }
  }
  if (size) return *size;
  return Fail(ended ? "jpeg: missing SOF marker" : "unexpected EOF");
}

}  // namespace

Result<PictureSize> ReadPictureSize(const std::string& path) {
  // Opened in binary mode, so the byte reads are not changed by text translation on any platform.
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    std::string reason = std::strerror(errno);
    // The system's message gets a lowercase first letter to fit inside "open <path>: ...".
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return FailWrap("failed to open image file", Error("open " + path + ": " + reason));
  }
  unsigned char magic[8] = {};
  size_t got = std::fread(magic, 1, sizeof magic, file.get());
  // The magic bytes are read and then the file is rewound, so PngSize and JpegSize both read from
  // the first byte.
  std::rewind(file.get());
  Result<PictureSize> size = Fail("image: unknown format");
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got == 8 && std::memcmp(magic, kPng, 8) == 0) {
    size = PngSize(file.get());
  } else if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
    size = JpegSize(file.get());
  }
  if (!size) {
    // A too-large error is returned as it is, keeping its code and size details instead of being
    // wrapped as a decode failure.
    if (size.error().Code() == codes::ResourceTooLarge.name) return size;
    return FailWrap("failed to decode image config", size.error());
  }
  // The limit is checked even after a successful read, so a small file whose header claims a huge
  // picture is refused before anything decodes it.
  if (size->width * size->height > kMaxPicturePixels) {
    return Fail(codes::ResourceTooLarge,
                "the picture is " + DescribePictureSize(size->width, size->height) + ", larger than the " +
                    std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels a picture may have",
                {{"size", DescribePictureSize(size->width, size->height)},
                 {"limit", std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels"}});
  }
  return size;
}

std::string DescribePictureSize(int64_t width, int64_t height) {
  // Rounds to the nearest megapixel: 1500×1000 gives (1,500,000+500,000)/1,000,000 = 2, and
  // 12000×9000 gives 108.
  const int64_t megapixels = (width * height + 500'000) / 1'000'000;
  return std::to_string(width) + "×" + std::to_string(height) + " (" + std::to_string(megapixels) + " megapixels)";
}

namespace {

// What ffprobe says of a sound file, from its "key=value" lines.
struct SoundFacts {
  // `seconds` is empty when ffprobe printed no parsable duration. `durationText` keeps the raw
  // text for the error message.
  std::optional<double> seconds;
  std::string durationText;
  int streams = 0;
  std::vector<int64_t> sampleRates;  // of its audio streams
};

// Reads ffprobe output written with noprint_wrappers, one "key=value" per line, e.g.
// "duration=12.345000". Lines without '=' are skipped. A key that repeats overwrites the earlier
// value, except sample_rate, which is collected once per stream.
SoundFacts ReadSoundFacts(const std::string& text) {
  SoundFacts facts;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    if (key == "duration") {
      facts.seconds = ParseReal(value);
      facts.durationText = value;
    } else if (key == "nb_streams") {
      facts.streams = static_cast<int>(ParseReal(value).value_or(0));
    } else if (key == "sample_rate") {
      // A rate that does not parse becomes 0, which CheckSampleRate then refuses.
      facts.sampleRates.push_back(static_cast<int64_t>(ParseReal(value).value_or(0)));
    }
  }
  return facts;
}

}  // namespace

Status CheckSampleRate(int64_t rate) {
  if (rate < kMinSampleRate || rate > kMaxSampleRate) {
    return Fail("the sound's sample rate is " + std::to_string(rate) + " Hz, outside the " +
                std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) + " Hz a sound may have");
  }
  return Ok();
}

Error TooManyStreams(int64_t count) {
  // A count of 0 means ffprobe failed before it could say how many streams there were.
  return Error((count > 0 ? "the file has " + std::to_string(count) + " streams" : "the file has too many streams") +
               ", more than the " + std::to_string(kMaxStreams) + " a media file may have");
}

Error TooLong(int64_t milliseconds) {
  // Whole hours, truncated: 400,000,000 ms gives 111 hours.
  return Error("the file claims to last " + std::to_string(milliseconds / 3'600'000) +
               " hours, longer than the 99:59:59 a timeline can hold");
}

// Duration, stream count and the sample rate of each stream come from one ffprobe run. Combined
// capture puts ffprobe's error text into the same output, and on failure it is kept in
// `failedOutput` so the stream limit can be recognized.
Result<int64_t> ProbeAudioDurationMs(const std::string& path) {
  std::vector<std::string> arguments = {"-v", "error", "-show_entries",
                                        "format=duration,nb_streams:stream=sample_rate", "-of",
                                        "default=noprint_wrappers=1"};
  const std::vector<std::string> input = UserFileInput(path, kSoundFormats);
  arguments.insert(arguments.end(), input.begin(), input.end());
  std::string failedOutput;
  auto probed = RunProcess("ffprobe", arguments,
                           {.capture = OutputCapture::Combined, .timeout = std::nullopt,
                            .environment = ToolEnvironment()},
                           &failedOutput);
  if (!probed) {
    if (probed.error().Code() == codes::ProgramNotFound.name) {
      return std::unexpected(WrapCoded(codes::FfprobeMissing, "failed to execute ffprobe", probed.error()));
    }
    // FFmpeg's own words for a file of too many streams are "Cannot allocate memory".
    if (failedOutput.find("max_streams") != std::string::npos) return std::unexpected(TooManyStreams(0));
    return FailWrap("failed to execute ffprobe", probed.error());
  }
  const SoundFacts facts = ReadSoundFacts(probed->output);
  if (facts.streams > kMaxStreams) return std::unexpected(TooManyStreams(facts.streams));
  // Every stream's sample rate must be in range; the first one out of range fails the whole probe.
  for (int64_t rate : facts.sampleRates) ZELK_TRY(CheckSampleRate(rate));
  const double seconds = facts.seconds.value_or(-1.0);
  // The 1e12-second cap keeps the multiplication by 1000 and the conversion to int64 far inside
  // the type's range, so the cast below cannot overflow.
  if (!facts.seconds || !std::isfinite(seconds) || seconds < 0 || seconds > 1e12) {
    return FailWrap("failed to parse duration", Error("invalid number: \"" + facts.durationText + "\""));
  }
  // Truncates to whole milliseconds: 12.3456 s gives 12345 ms.
  const auto milliseconds = static_cast<int64_t>(seconds * 1000);
  if (milliseconds > kMaxMediaDurationMs) return std::unexpected(TooLong(milliseconds));
  return milliseconds;
}

// Finds pauses of at least 0.12 s quieter than -35 dB with ffmpeg's silencedetect filter, decoding
// to the null muxer. Each pair is a start and an end in milliseconds. The 60-second timeout bounds
// the run for long recordings.
Result<std::vector<std::pair<int64_t, int64_t>>> FindSilences(const std::string& path) {
  std::vector<std::string> arguments = {"-hide_banner", "-nostats", "-v", "info"};
  const std::vector<std::string> input = UserFileInput(path, kSoundFormats);
  arguments.insert(arguments.end(), input.begin(), input.end());
  for (const char* more : {"-af", "silencedetect=noise=-35dB:d=0.12", "-f", "null", "-"}) arguments.emplace_back(more);
  auto ran = RunProcess("ffmpeg", arguments,
                        {.capture = OutputCapture::Combined, .timeout = std::chrono::seconds(60),
                         .environment = ToolEnvironment()});
  if (!ran) return FailWrap("failed to find the pauses of the recording", ran.error());
  std::vector<std::pair<int64_t, int64_t>> silences;
  std::optional<int64_t> open;
  // Reads the number at `at` up to a space, a newline or '|', e.g. "silence_end: 2.5 |
  // silence_duration: 1.3". Seconds are rounded to milliseconds, and a number that does not parse
  // gives -1.
  const auto number = [&](size_t at) {
    const size_t end = ran->output.find_first_of(" \n|", at);
    auto value = ParseReal(std::string_view(ran->output).substr(at, end == std::string::npos ? std::string::npos : end - at));
    return value ? static_cast<int64_t>(std::lround(*value * 1000)) : int64_t{-1};
  };
  // `++at` steps past each match so the scan goes on. Lines such as "silence_duration" contain the
  // prefix but match neither form and are skipped.
  for (size_t at = 0; (at = ran->output.find("silence_", at)) != std::string::npos; ++at) {
    if (ran->output.compare(at, 15, "silence_start: ") == 0) {
      // A later start replaces an earlier one that was never closed. Negative and unparsable
      // starts become 0.
      open = std::max<int64_t>(0, number(at + 15));
    } else if (ran->output.compare(at, 13, "silence_end: ") == 0 && open) {
      const int64_t end = number(at + 13);
      // An end that does not follow its start, including an unparsable end of -1, drops the pair.
      // An end with no open start is ignored.
      if (end > *open) silences.emplace_back(*open, end);
      open.reset();
    }
  }
  // Silence up to the end of the file is not always closed.
  if (open) silences.emplace_back(*open, std::numeric_limits<int64_t>::max());
  // An unclosed final pause runs to the int64 maximum, meaning it lasts to the end of the
  // recording.
  return silences;
}

// Asks ffprobe for the channel count of the first audio stream only. `clip` chooses which
// container list the file may be read as. Only stdout is captured, so the output is just the
// number that csv=p=0 prints.
Result<int64_t> ProbeSoundChannels(const std::string& path, bool clip) {
  std::vector<std::string> arguments = {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                        "stream=channels", "-of", "csv=p=0"};
  const std::vector<std::string> input = UserFileInput(path, clip ? kClipFormats : kSoundFormats);
  arguments.insert(arguments.end(), input.begin(), input.end());
  auto probed = RunProcess("ffprobe", arguments,
                           {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt,
                            .environment = ToolEnvironment()});
  if (!probed) {
    if (probed.error().Code() == codes::ProgramNotFound.name) {
      return std::unexpected(WrapCoded(codes::FfprobeMissing, "failed to execute ffprobe", probed.error()));
    }
    return FailWrap("failed to execute ffprobe", probed.error());
  }
  // strtoll gives 0 when the output holds no number, such as when the file has no audio stream.
  return std::strtoll(probed->output.c_str(), nullptr, 10);
}

}  // namespace zelk::domain::services
