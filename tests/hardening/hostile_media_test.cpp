// Files made to harm the import: texts named as clips that would make FFmpeg
// read other files or reach addresses, headers claiming pictures of gigabytes,
// and containers whose claims are absurd.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "backend/base/process.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/render/picture_codec.h"
#include "backend/render/resource_manager.h"
#include "backend/usecase/resource_addition.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/session_fixture.h"

namespace zelk::usecase {
namespace {

using namespace std::chrono_literals;
using zelk::testing::WriteFile;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces every occurrence of `from`. Each search resumes just past the text it inserted, so a
// `to` that contains `from` is not rewritten again.
void Replace(std::string& bytes, const std::string& from, const std::string& to) {
  for (size_t at = bytes.find(from); at != std::string::npos;
       at = bytes.find(from, at + to.size())) {
    bytes.replace(at, from.size(), to);
  }
}

// Writes the most significant byte first: 0x12345678 gives the bytes 12 34 56 78. This is the
// order the MP4 header fields patched below use.
std::string BigEndian32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Writes the least significant byte first: 8000 = 0x1F40 gives 40 1F 00 00. This is the order of
// the WAV and AVI header fields patched below.
std::string LittleEndian32(uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}

::testing::AssertionResult Ffmpeg(std::vector<std::string> arguments) {
  // Quiet logging plus -y, so an output path that already exists is overwritten instead of
  // prompting.
  arguments.insert(arguments.begin(), {"-v", "error", "-y"});
  auto ran = RunProcess("ffmpeg", arguments, {.capture = OutputCapture::Combined});
  // A failed run becomes a gtest failure carrying the process error text, so
  // ASSERT_TRUE(Ffmpeg(...)) stops the test and shows why.
  if (!ran) return ::testing::AssertionFailure() << ran.error().Text();
  return ::testing::AssertionSuccess();
}

// A progressive JPEG of `scans` scans claiming `width` × `height`: its
// headers only, with a byte of data per scan.
std::string ProgressiveJpeg(uint16_t width, uint16_t height, int scans) {
  // Start-of-image marker.
  std::string bytes("\xFF\xD8", 2);
  // Quantisation table segment. Its length 0x43 = 67 is 2 length bytes, 1 precision/id byte and 64
  // entries.
  bytes += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
  // Progressive frame header. Its length 11 is 2 length bytes, 1 precision, 2 height, 2 width, 1
  // component count and 3 bytes for the single component, with 8-bit precision.
  bytes += std::string("\xFF\xC2\x00\x0B\x08", 5);
  // JPEG stores height before width, each big-endian: 65500 becomes FF DC.
  bytes += {static_cast<char>(height >> 8), static_cast<char>(height),
            static_cast<char>(width >> 8), static_cast<char>(width)};
  // One component, id 1, sampled 1×1, using quantisation table 0.
  bytes += std::string("\x01\x01\x11\x00", 4);
  // Huffman table of length 0x14 = 20: 2 length bytes, 1 class/id byte, 16 code counts (one code
  // of length 1, then 15 zeros) and the single symbol 0.
  bytes +=
      std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
  // Each pass appends one more scan, so the scan count in the file equals `scans`.
  for (int scan = 0; scan < scans; ++scan) {
    // Scan header of length 8: component count 1, component 1 with tables 0, then spectral start
    // 0, end 0 and approximation 0. That makes each scan a DC-only scan.
    bytes += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    bytes += std::string("\x00\xFF\x00", 3);  // data, with a stuffed 0xFF
  }
  // End-of-image marker.
  bytes += "\xFF\xD9";
  return bytes;
}

class HostileMediaTest : public ::testing::Test {
 protected:
  // Builds a fresh import use case over the fixture's shared session, repositories and lock. Each
  // call gets a new resource manager, so no decoded state carries over between imports.
  ResourceAddition Addition() {
    return ResourceAddition(
        f_.session, f_.provider, f_.uuid, f_.timer, f_.emitter, f_.resources, f_.lock,
        render::NewResourceManager(f_.provider, infrastructure::media::NewVideoDecoding()),
        nullptr);
  }
  // Only creates the folder and returns the path. The file itself is written by the overload below
  // or by ffmpeg.
  std::string Source(const std::string& name) {
    std::filesystem::create_directories(f_.root / "sources");
    return f_.root / ("sources/" + name);
  }
  std::string Source(const std::string& name, const std::string& bytes) {
    const std::string path = Source(name);
    WriteFile(path, bytes);
    return path;
  }
  // Imports one file, which must be refused: the error.
  Error Refused(const std::string& path) {
    ::testing::internal::CaptureStdout();
    // stdout is captured and thrown away around the import so its output does not clutter the test
    // log.
    auto added = Addition().AddResources({path});
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(added) << path << " was imported";
    // A success still returns an Error, so the caller's code checks fail with "imported" instead
    // of reading error() from a success.
    return added ? Error("imported") : added.error();
  }

  // Shared by every helper above: each import and each check reads the same session and
  // repositories.
  zelk::testing::SessionFixture f_;
};

// A listening socket on the loopback that counts the connections it gets.
class LoopbackListener {
 public:
  LoopbackListener() {
    // Non-blocking, so Connections() can drain the backlog without waiting.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname
    // reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // If any step fails, port_ stays 0, which the test asserts against before using it.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~LoopbackListener() { ::close(fd_); }
  [[nodiscard]] int port() const { return port_; }
  int Connections() {
    int count = 0;
    // Accepts and counts whatever waits in the backlog, stopping at the first failure, which is
    // EAGAIN once it is empty. Nothing accepts during the imports, so every earlier connection is
    // still queued here.
    for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0; ++count) ::close(client);
    return count;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(HostileMediaTest, TextsNamedAsClipsAreRefusedWithoutOpeningAnotherFileOrAddress) {
  // A real clip outside the project, watched for any opening.
  const std::string outside = f_.root / "outside/secret.mp4";
  // The clip is made before the watch is added, so its own creation is not recorded as an opening.
  std::filesystem::create_directories(f_.root / "outside");
  ASSERT_TRUE(zelk::testing::MakeClip(outside, zelk::testing::ClipKind::Colours));
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Records any open or read of the outside clip by any process, the ffmpeg tools included.
  ASSERT_GE(::inotify_add_watch(watch, outside.c_str(), IN_OPEN | IN_ACCESS), 0);
  LoopbackListener listener;
  ASSERT_GT(listener.port(), 0);
  const std::string port = std::to_string(listener.port());
  // The folder, the clip's path and the listener's port are written into the texts below, so any
  // resolution of them shows up in the watch or the listener.
  const std::string folder = f_.root / "outside";

  // Each text is a DASH manifest, HLS playlist, ffconcat list or SDP session description under an
  // .mp4 name. Each points at the outside clip or the loopback port.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"dash.mp4",
       "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
       "mediaPresentationDuration=\"PT3S\" minBufferTime=\"PT1S\" "
       "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n<BaseURL>file://" +
           folder +
           "/</BaseURL>\n<Period><AdaptationSet mimeType=\"video/mp4\"><Representation id=\"1\" "
           "bandwidth=\"1000\" width=\"64\" height=\"48\" "
           "codecs=\"avc1.64000a\"><BaseURL>secret.mp4"
           "</BaseURL></Representation></AdaptationSet></Period></MPD>\n"},
      {"playlist.mp4",
       "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:3.0,\nhttp://"
       "127.0.0.1:" +
           port + "/secret.ts\n#EXTINF:3.0,\nfile://" + outside + "\n#EXT-X-ENDLIST\n"},
      {"list.mp4",
       "ffconcat version 1.0\nfile " + outside + "\nfile http://127.0.0.1:" + port + "/b.mp4\n"},
      {"session.mp4", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=clip\nc=IN IP4 127.0.0.1\nt=0 0\nm=video " +
                          port + " RTP/AVP 96\na=rtpmap:96 H264/90000\n"},
  };
  for (const Case& c : cases) {
    // The refusal must come from recognising the format, as unsupported, not from a failed fetch.
    const Error error = Refused(Source(c.name, c.text));
    EXPECT_EQ(error.Code(), codes::ResourceUnsupported.name) << c.name << ": " << error.Text();
  }
  // With IN_NONBLOCK, read returns -1 when no event is queued. Any returned event means the clip
  // was opened or read.
  inotify_event events[8];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the file outside the project was opened";
  ::close(watch);
  EXPECT_EQ(listener.Connections(), 0);
  // The repository either holds nothing or holds an empty list: no refused text was stored.
  auto stored = f_.resources->Load();
  ASSERT_TRUE(stored) << stored.error().Text();
  if (stored->has_value()) EXPECT_TRUE((*stored)->resources.empty());
}

TEST_F(HostileMediaTest, PicturesClaimingHugeSizesOrEndlessScansAreRefusedFromTheirHeaders) {
  struct Case {
    const char* name;
    std::string bytes;
    // 65500×65500 is 4,290,250,000 pixels, named as 4290 megapixels. 20000×10000 is 200,000,000,
    // so 200. 300 scans is past the 256 named.
    const char* size;  // what the refusal names
  } cases[] = {
      {"huge.jpg", ProgressiveJpeg(65500, 65500, 1), "65500×65500 (4290 megapixels)"},
      {"huge.png", zelk::testing::PngHeader(20000, 10000), "20000×10000 (200 megapixels)"},
      {"scans.jpg", ProgressiveJpeg(8, 8, 300), "> 256 scans"},
  };
  // The huge JPEG is 2+69+13+22+13+2 = 121 bytes. A tiny file claims a huge picture, so the size
  // must be judged from the headers, not the file length.
  EXPECT_LT(cases[0].bytes.size(), 400u);
  for (const Case& c : cases) {
    const std::string path = Source(c.name, c.bytes);
    const Error error = Refused(path);
    EXPECT_EQ(error.Code(), codes::ResourceTooLarge.name) << c.name << ": " << error.Text();
    bool named = false;
    for (const ErrorValue& value : error.Values()) {
      // Compares the whole variant, so a value of the wrong type or text fails. The last "size"
      // value found decides.
      if (value.name == "size") named = value.value == std::variant<std::string, int64_t>(c.size);
      if (value.name == "path") {
        // The refusal names the exact source path that was imported.
        EXPECT_EQ(value.value, (std::variant<std::string, int64_t>(path))) << c.name;
      }
    }
    EXPECT_TRUE(named) << c.name << ": " << error.Text();
  }
  // A progressive picture of a few scans is read as before.
  ::testing::internal::CaptureStdout();
  // Ten scans and 640×480 are within the limits, so a progressive picture itself is not what gets
  // refused.
  auto added = Addition().AddResources({Source("fine.jpg", ProgressiveJpeg(640, 480, 10))});
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(added) << added.error().Text();
  EXPECT_EQ(added->resources[0].image->meta.width, 640);

  // The decoder refuses such a picture from its header too, whatever reaches it.
  auto decoded = render::DecodeJpeg(ProgressiveJpeg(65500, 65500, 1), 8);
  // Called straight on the bytes, without going through the import.
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().Code(), codes::ResourceTooLarge.name) << decoded.error().Text();
}

TEST_F(HostileMediaTest, AClipClaimingFramesLargerThan8192SquaredIsRefusedBeforeDecoding) {
  // A Motion JPEG clip of 64×48 frames whose headers and frames claim 16000×16000.
  const std::string made = Source("made.avi");
  // Five 64×48 Motion JPEG frames in an AVI.
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=5:d=1", "-c:v", "mjpeg", made}));
  std::string bytes = ReadBytes(made);
  // Each frame's baseline header: FF C0, length 17 for three components, precision 8, then height
  // 0x0030 = 48 and width 0x0040 = 64. Both become 0x3E80 = 16000 in every frame.
  Replace(bytes, std::string("\xFF\xC0\x00\x11\x08\x00\x30\x00\x40", 9),
          std::string("\xFF\xC0\x00\x11\x08\x3E\x80\x3E\x80", 9));
  // Every place the container stores 64 then 48 as consecutive little-endian 32-bit values now
  // claims 16000×16000.
  Replace(bytes, LittleEndian32(64) + LittleEndian32(48),
          LittleEndian32(16000) + LittleEndian32(16000));
  // The AVI bytes are saved under an .mp4 name, so the refusal comes from the contents.
  const Error error = Refused(Source("huge.mp4", bytes));
  EXPECT_EQ(error.Code(), codes::ResourceTooLarge.name) << error.Text();
  EXPECT_NE(error.Text().find("16000×16000"), std::string::npos) << error.Text();
}

TEST_F(HostileMediaTest, ClipsWithAbsurdClaimsAreRefusedOrMeasured) {
  const std::string clip = Source("colours.mp4");
  ASSERT_TRUE(zelk::testing::MakeClip(clip, zelk::testing::ClipKind::Colours));
  const std::string original = ReadBytes(clip);
  // Finds the first "mvhd". header points at the box type tag.
  const size_t header = original.find("mvhd");
  ASSERT_NE(header, std::string::npos);
  // After "mvhd": version and flags, two dates, the time scale, the duration.
  const size_t scale = header + 4 + 4 + 8;
  // scale is header + 16: the 4-byte tag, 4 bytes of version and flags, and two 32-bit dates. The
  // duration follows at scale + 4. For example, "mvhd" at 100 puts the scale at 116 and the
  // duration at 120.
  std::string endless = original;
  // The largest duration the 32-bit field can hold.
  endless.replace(scale + 4, 4, BigEndian32(0xFFFFFFFF));
  std::string zeroScale = original;
  // A time scale of zero, which any duration would be divided by.
  zeroScale.replace(scale, 4, BigEndian32(0));

  ::testing::internal::CaptureStdout();
  auto added =
      Addition().AddResources({Source("endless.mp4", endless), Source("zero.mp4", zeroScale)});
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(added) << added.error().Text();
  for (const auto& resource : added->resources) {
    ASSERT_TRUE(resource.video && resource.video->meta) << resource.name;
    // Both still come out near 3000 (±200), whatever their movie header claims, so the duration is
    // not taken from the patched fields.
    EXPECT_NEAR(static_cast<double>(resource.video->meta->duration), 3000.0, 200.0)
        << resource.name;
  }

  // Shown 0 pixels wide: its pixels are a hundred times narrower than tall.
  const std::string narrow = Source("narrow.mkv");
  // The 1:100 display aspect on 16×16 pixels gives a shown width of 16/100 = 0.16, which rounds to
  // the 0 in the message.
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x16:r=5:d=1", "-aspect", "1:100",
                      "-c:v", "mpeg4", narrow}));
  const Error empty = Refused(narrow);
  EXPECT_EQ(empty.Code(), codes::ResourceUnsupported.name) << empty.Text();
  EXPECT_NE(empty.Text().find("shown 0×16 pixels"), std::string::npos) << empty.Text();
}

TEST_F(HostileMediaTest, SoundsOfAbsurdRatesAndFilesOfTooManyStreamsSayWhatIsWrong) {
  // A WAV whose header says 1 Hz: its second of sound would last 2 hours.
  const std::string made = Source("made.wav");
  // One second of 8000 Hz mono 16-bit PCM.
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=d=1:r=8000", "-c:a", "pcm_s16le", made}));
  std::string wav = ReadBytes(made);
  // In this header layout, offset 24 holds the sample rate and 28 the byte rate. The assert guards
  // that layout before patching.
  ASSERT_EQ(wav.substr(24, 4), LittleEndian32(8000));
  // Rate 1 Hz and byte rate 2 (1 Hz × 2 bytes). The 8000 samples then last 8000 s, over two hours.
  wav.replace(24, 8, LittleEndian32(1) + LittleEndian32(2));
  const Error slow = Refused(Source("slow.wav", wav));
  EXPECT_EQ(slow.Code(), codes::ResourceUnsupported.name) << slow.Text();
  EXPECT_NE(slow.Text().find("sample rate is 1 Hz"), std::string::npos) << slow.Text();

  // 150 sound streams, as a clip and as a sound.
  std::vector<std::string> streams = {"-f", "lavfi", "-i", "color=c=red:s=32x32:r=5:d=0.4",
                                      "-f", "lavfi", "-i", "sine=d=0.4:r=8000"};
  // Input 0 of `streams` is video and input 1 is sound. `sound` has only the sine, as input 0.
  std::vector<std::string> sound = {"-f", "lavfi", "-i", "sine=d=0.4:r=8000"};
  // Mapping the same input 150 times gives 150 sound streams, 50 past the limit of 100.
  for (int i = 0; i < 150; ++i) {
    streams.insert(streams.end(), {"-map", "1:a"});
    sound.insert(sound.end(), {"-map", "0:a"});
  }
  const std::string clip = Source("many.mp4");
  // Matroska is forced despite the .mp4 name. It holds 150 PCM tracks beside the video.
  streams.insert(streams.end(),
                 {"-map", "0:v", "-c:v", "mjpeg", "-c:a", "pcm_s16le", "-f", "matroska", clip});
  const std::string m4a = Source("many.m4a");
  sound.insert(sound.end(), {"-c:a", "aac", m4a});
  ASSERT_TRUE(Ffmpeg(streams));
  ASSERT_TRUE(Ffmpeg(sound));
  for (const std::string& path : {clip, m4a}) {
    const Error error = Refused(path);
    EXPECT_EQ(error.Code(), codes::ResourceUnsupported.name) << error.Text();
    EXPECT_NE(error.Text().find("streams, more than the 100 a media file may have"),
              std::string::npos)
        << error.Text();
    // The message must name the stream count, not an allocation failure.
    EXPECT_EQ(error.Text().find("Cannot allocate memory"), std::string::npos) << error.Text();
  }
}

TEST_F(HostileMediaTest, TheDocumentsStayFreeWhileAnImportMeasuresItsFiles) {
  // An ffprobe that waits until the test lets it go on, standing for a long
  // measurement.
  const std::string bin = f_.root / "bin";
  const std::string gate = f_.root / "gate";
  const std::string started = f_.root / "started";
  std::filesystem::create_directories(bin);
  const std::string real = FindInPath("ffprobe");
  ASSERT_FALSE(real.empty());
  // The wrapper marks that it started, polls for the gate every 50 ms, then replaces itself with
  // the real ffprobe on the same arguments.
  WriteFile(bin + "/ffprobe", "#!/bin/sh\ntouch '" + started + "'\nwhile [ ! -e '" + gate +
                                  "' ]; do sleep 0.05; done\nexec '" + real + "' \"$@\"\n");
  // owner_all includes execute, which the shell wrapper needs.
  std::filesystem::permissions(bin + "/ffprobe", std::filesystem::perms::owner_all);
  const std::string sound = Source("tone.wav");
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5:r=8000", sound}));
  const std::string path = getenv("PATH");
  // Puts the wrapper first on PATH. The old value is restored once the import thread has joined.
  setenv("PATH", (bin + ":" + path).c_str(), 1);

  // Set only by the importing thread and read only after the join.
  std::optional<Result<domain::models::ResourcesData>> added;
  std::thread importing([&] { added = Addition().AddResources({sound}); });
  // Waits up to 600 × 10 ms = 6 s for the wrapper to start.
  for (int i = 0; i < 600 && !std::filesystem::exists(started); ++i)
    std::this_thread::sleep_for(10ms);
  const bool measuring = std::filesystem::exists(started);
  // Another document update takes the session's lock meanwhile.
  const bool free = f_.lock->mutex.try_lock();
  if (free) f_.lock->mutex.unlock();
  // Must come before the join: without the gate the wrapper never exits and the join waits
  // forever.
  WriteFile(gate, "");
  importing.join();
  setenv("PATH", path.c_str(), 1);

  // Checked after PATH is restored, so a failed assertion does not leave the wrapper on PATH for
  // later tests.
  ASSERT_TRUE(measuring) << "ffprobe never ran";
  EXPECT_TRUE(free) << "the import held the document lock while measuring";
  ASSERT_TRUE(added.has_value());
  ASSERT_TRUE(*added) << (*added).error().Text();
  EXPECT_EQ((*added)->resources.size(), 1u);
}

}  // namespace
}  // namespace zelk::usecase
