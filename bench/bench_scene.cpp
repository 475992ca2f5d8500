/*
 * Builds a throwaway session on disk for benchmarks. A BenchSession makes a temporary folder,
 * fills its resources folder with generated media (noisy photo-like JPEGs, a translucent PNG logo,
 * FFmpeg tones) and writes resources.json. Each scene writer then replaces timeline.json and
 * project-settings.json, and some also rewrite resources.json, so they rely on the constructor's
 * media. Read-only repositories over those JSON files, a fixed session-folder provider and fixed
 * app settings let rendering code run against the folder; the destructor deletes it.
 */
#include "bench/bench_scene.h"

#include <cairo.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "backend/base/file_times.h"
#include "backend/base/process.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/timeline_builder.h"
#include "backend/render/png_writer.h"

namespace zelk::bench {
namespace models = domain::models;
namespace build = domain::models::build;
namespace {

// Creates missing parent folders first, then truncates the file and writes the bytes.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads the whole file as raw bytes through the stream buffer.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Any failure while building the bench ends the process with status 1 after a message on stderr;
// nothing is retried.
void Require(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "bench scene: %s\n", what.c_str());
    std::exit(1);
  }
}

// Encodes with libjpeg-turbo at quality 90 with 4:2:0 chroma subsampling, reading pixels as BGRX
// rows of the picture's stride; the output is copied into a string before tjFree releases the
// library's buffer.
std::string Jpeg(const models::Picture& picture) {
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, picture.pixels.data(), picture.width, picture.stride, picture.height,
              TJPF_BGRX, &jpeg, &size, TJSAMP_420, 90, 0);
  std::string out(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

// Draws a translucent circle and rectangle on a transparent 480x240 ARGB32 surface and encodes it
// as PNG with its alpha kept (opaque=false), giving the scenes an overlay with transparency.
std::string Logo() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 480, 240);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 0.1, 0.3, 0.8, 0.75);
  cairo_arc(cr, 120, 120, 110, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 0.8, 0.1, 0.9);
  cairo_rectangle(cr, 200, 60, 260, 120);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Flushed before the pixels are read, so cairo's drawing is complete in memory.
  cairo_surface_flush(surface);
  auto png = render::EncodePng(cairo_image_surface_get_data(surface), 480, 240,
                               cairo_image_surface_get_stride(surface), /*opaque=*/false);
  cairo_surface_destroy(surface);
  return *png;
}

// Runs ffmpeg on a lavfi source expression such as sine=frequency=220:duration=60 and writes
// `path`, overwriting it (-y); there is no timeout, and a failure exits through Require with
// FFmpeg's combined output.
void Tone(const std::string& source, const std::string& path) {
  auto made = RunProcess("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", source, "-y", path},
                         {.capture = OutputCapture::Combined, .timeout = std::nullopt});
  Require(made.has_value(), "cannot make " + path + (made ? "" : ": " + made.error().Text()));
}

// The id doubles as the name, and `path` is relative to the resources folder; any type other than
// "image" is recorded as audio.
models::Resource Record(const std::string& id, const std::string& type, const std::string& path) {
  models::Resource resource;
  resource.id = id;
  resource.name = id;
  resource.type = type;
  if (type == "image")
    resource.image = models::ImageData{path, {}};
  else
    resource.audio = models::AudioData{path, {}};
  return resource;
}

// A picture of the scene: shown whole from `start`, its width a fraction of
// the frame's.
models::Event Image(const std::string& id, double start, double end,
                    std::vector<models::PositionValue> values, double width,
                    const std::string& objectAnchor = "top-left") {
  // `width` goes to SizedByFrameWidth as a fraction of the frame, e.g. 1.0 for the full-width
  // photos and 0.2 for the logo.
  return build::SizedByFrameWidth(build::ImageEvent(start, end, {build::ImageEntry(id, start)},
                                                    std::move(values), {"top-left", objectAnchor}),
                                  width);
}

// A white caption centred on (x, y).
models::Event Text(const std::string& content, double start, double end, double x, double y,
                   int64_t size) {
  // Placed by one point with no third value; size is the only style value that varies between
  // captions.
  return build::TextEvent(start, end, content, build::Style(size, "FFFFFF", 0.8, 1.2),
                          {{x, y, std::nullopt}});
}

template <class T>
void WriteDocument(const std::string& path, const T& document) {
  WriteFile(path, *models::EncodeJson(document));
}

class FixedDirProvider final : public domain::services::SessionDirProvider {
 public:
  explicit FixedDirProvider(std::string folder) : folder_(std::move(folder)) {}
  // The session folder is answered with a trailing slash; the resources folder is answered without
  // one.
  Result<std::string> GetSessionFolderPath() override { return folder_ + "/"; }
  Result<std::string> GetResourcesDir() override { return folder_ + "/resources"; }

 private:
  std::string folder_;
};

// Serves one JSON document from a file: Load decodes the file on every call and never answers an
// empty optional, so a file that does not decode gives the decoder's error; Save refuses with
// "read-only".
template <class Interface, class Document>
class FileRepository : public Interface {
 public:
  explicit FileRepository(std::string path) : path_(std::move(path)) {}
  Result<std::optional<Document>> Load() override {
    auto document = models::DecodeJson<Document>(ReadFile(path_));
    if (!document) return std::unexpected(document.error());
    return std::optional<Document>(std::move(*document));
  }
  Result<std::string> LoadPlain() override { return ReadFile(path_); }
  Status Save(const Document&) override { return Fail("read-only"); }
  // A file whose time cannot be read reports 0 instead of failing.
  Result<int64_t> ModifiedAt() override { return FileModifiedAt(path_).value_or(0); }

 private:
  std::string path_;
};

// Adds the raw-file operations of the resources port; every one, loading included, fails with
// "read-only".
class FileResources final
    : public FileRepository<domain::repository::ResourcesRepository, models::ResourcesData> {
 public:
  using FileRepository::FileRepository;
  Status SavePlain(const std::string&) override { return Fail("read-only"); }
  Status DeleteResourceRawFile(const std::string&, const std::string&) override {
    return Fail("read-only");
  }
  Result<domain::repository::LoadResourceRawFileOutput> LoadResourceRawFile(
      const std::string&, const std::string&) override {
    return Fail("read-only");
  }
  Status SaveResourceRawFile(const std::string&, const std::string&,
                             const domain::repository::AddResourceRawFileInput&) override {
    return Fail("read-only");
  }
};

class FileTimeline final
    : public FileRepository<domain::repository::TimelineRepository, models::TimelineData> {
 public:
  using FileRepository::FileRepository;
  Status SavePlain(const std::string&) override { return Fail("read-only"); }
};

// Only the FFmpeg executable path is set; every other app setting keeps its default, and each Load
// returns the same value.
class FixedSettings final : public domain::repository::AppSettingsRepository {
 public:
  explicit FixedSettings(std::string ffmpeg) {
    settings_.ffmpeg.executablePath = std::move(ffmpeg);
  }
  Result<std::optional<models::AppSettingsData>> Load() override { return settings_; }
  Status Save(const models::AppSettingsData&) override { return Fail("read-only"); }

 private:
  models::AppSettingsData settings_;
};

}  // namespace

// Makes a photograph-like picture from seeded randomness, so the same seed gives the same random
// choices: a random linear gradient fills the frame, 120 radial blobs fading from 0.8 opacity to
// transparent are painted over it, and per-pixel grain is added last.
models::PicturePtr PhotoLikePicture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  // The gradient runs from the top-left corner to a random x on the bottom edge.
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, width * unit(random), height);
  cairo_pattern_add_color_stop_rgb(sky, 0, unit(random), unit(random), unit(random));
  cairo_pattern_add_color_stop_rgb(sky, 1, unit(random), unit(random), unit(random));
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  for (int i = 0; i < 120; ++i) {
    cairo_pattern_t* blob = cairo_pattern_create_radial(
        unit(random) * width, unit(random) * height, 0, unit(random) * width, unit(random) * height,
        40 + unit(random) * 300);
    cairo_pattern_add_color_stop_rgba(blob, 0, unit(random), unit(random), unit(random), 0.8);
    cairo_pattern_add_color_stop_rgba(blob, 1, unit(random), unit(random), unit(random), 0);
    cairo_set_source(cr, blob);
    cairo_paint(cr);
    cairo_pattern_destroy(blob);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  auto picture = std::make_shared<models::Picture>();
  picture->width = width;
  picture->height = height;
  picture->stride = cairo_image_surface_get_stride(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  // Copies stride times height bytes, so any row padding cairo adds is copied as well and
  // Picture.stride keeps it.
  picture->pixels.assign(data, data + static_cast<size_t>(picture->stride) * height);
  cairo_surface_destroy(surface);
  // Sensor grain, which is what makes photographs expensive to compress.
  std::normal_distribution<double> grain(0, 6);
  // Each pixel gets one noise value added to all three colour bytes, clamped to 0..255, and its
  // top byte set to 0xFF. Example: channels (250, 100, 3) with noise +8 become (255, 108, 11);
  // with noise -5 they become (245, 95, 0).
  auto* words = reinterpret_cast<uint32_t*>(picture->pixels.data());
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    uint32_t word = words[i];
    uint32_t out = 0xFF000000u;
    const int noise = static_cast<int>(grain(random));
    for (int shift : {16, 8, 0}) {
      const int value = std::clamp(static_cast<int>((word >> shift) & 0xFF) + noise, 0, 255);
      out |= static_cast<uint32_t>(value) << shift;
    }
    words[i] = out;
  }
  return picture;
}

BenchSession::BenchSession() {
  // mkdtemp replaces the XXXXXX in place, so `pattern` holds the created folder's name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "zelk-bench-XXXXXX").string();
  Require(::mkdtemp(pattern.data()) != nullptr, "cannot create a temporary folder");
  folder_ = pattern;
  // Media is made once here; the scenes written later refer to these files by relative path.
  generateMedia();
}

BenchSession::~BenchSession() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void BenchSession::generateMedia() {
  // Seeds 1 to 6 for the 1920x1080 photos and 11 to 13 for the 4000x3000 phone photos, so every
  // image differs and each run makes the same choices.
  for (int i = 1; i <= 6; ++i) {
    WriteFile(resourcesDir() + "/images/photo" + std::to_string(i) + ".jpg",
              Jpeg(*PhotoLikePicture(1920, 1080, static_cast<unsigned>(i))));
  }
  WriteFile(resourcesDir() + "/images/logo.png", Logo());
  // Phone photos: 12 megapixels each.
  for (int i = 1; i <= 3; ++i) {
    WriteFile(resourcesDir() + "/images/phone" + std::to_string(i) + ".jpg",
              Jpeg(*PhotoLikePicture(4000, 3000, static_cast<unsigned>(10 + i))));
  }
  // Tone does not create folders, so the audio folder is made first.
  std::filesystem::create_directories(resourcesDir() + "/audio");
  Tone("sine=frequency=220:duration=60,volume=0.3", resourcesDir() + "/audio/music.mp3");
  for (int i = 1; i <= 4; ++i) {
    // Speech tones last 2 s each, at 550, 660, 770 and 880 Hz (440 + 110 i for i = 1..4).
    Tone("sine=frequency=" + std::to_string(440 + 110 * i) + ":duration=2",
         resourcesDir() + "/audio/speech" + std::to_string(i) + ".wav");
  }
  // 15 records in all: six photos, the logo, three phone photos, the music and four speech tones,
  // each path relative to the resources folder.
  models::ResourcesData resources;
  for (int i = 1; i <= 6; ++i) {
    resources.resources.push_back(
        Record("photo" + std::to_string(i), "image", "images/photo" + std::to_string(i) + ".jpg"));
  }
  resources.resources.push_back(Record("logo", "image", "images/logo.png"));
  for (int i = 1; i <= 3; ++i) {
    resources.resources.push_back(
        Record("phone" + std::to_string(i), "image", "images/phone" + std::to_string(i) + ".jpg"));
  }
  resources.resources.push_back(Record("music", "audio", "audio/music.mp3"));
  for (int i = 1; i <= 4; ++i) {
    resources.resources.push_back(
        Record("speech" + std::to_string(i), "audio", "audio/speech" + std::to_string(i) + ".wav"));
  }
  WriteDocument(folder_ + "/resources.json", resources);
}

// A 1280x720 scene of one minute at `fps`.
void BenchSession::WriteMinuteScene(int fps) { WriteScene(1280, 720, fps, 1); }

// Each minute is offset by at = 60 m seconds. Caption size follows the height with integer
// arithmetic: 40·720/720 = 40 at 720 lines, 40·1080/720 = 60 at 1080, and 40·480/720 = 26 at 480.
void BenchSession::WriteScene(int64_t width, int64_t height, int64_t fps, int minutes) {
  models::TimelineData timeline;
  // Every minute: six photos of ten seconds, a logo gliding in during the
  // first ten seconds, a two-line caption every five seconds, four voiced
  // lines; music under it all, looped.
  for (int m = 0; m < minutes; ++m) {
    const double at = 60.0 * m;
    for (int i = 0; i < 6; ++i) {
      timeline.timeline.push_back(Image("photo" + std::to_string(i + 1), at + i * 10,
                                        at + (i + 1) * 10, {{0, 0, std::nullopt}}, 1.0));
    }
    timeline.timeline.push_back(
        Image("logo", at, at + 10, {{0.02, 0.03, std::nullopt}, {0.78, 0.03, std::nullopt}}, 0.2));
    // The logo's second event holds it at its first event's final position for the rest of the
    // minute.
    timeline.timeline.push_back(Image("logo", at + 10, at + 60, {{0.78, 0.03, std::nullopt}}, 0.2));
    for (int i = 0; i < 12; ++i) {
      timeline.timeline.push_back(Text("シーン" + std::to_string(i + 1) +
                                           "：春の公園を歩く\nScene " + std::to_string(i + 1) +
                                           ": a walk in the park in spring",
                                       at + i * 5, at + (i + 1) * 5, 0.5, 0.85, 40 * height / 720));
    }
    for (int i = 0; i < 4; ++i) {
      // The voiced tones play at 3–5, 18–20, 33–35 and 48–50 s into each minute.
      timeline.timeline.push_back(
          build::AudioEvent("speech" + std::to_string(i + 1), at + 3 + 15 * i, at + 5 + 15 * i));
    }
  }
  timeline.timeline.push_back(build::AudioEvent("music", 0.0, 60.0, 0.5, true));
  WriteDocument(folder_ + "/timeline.json", timeline);
  models::ProjectSettingData settings;
  settings.video = {width, height, fps};
  WriteDocument(folder_ + "/project-settings.json", settings);
}

// A one-minute 720p scene at 30 fps built around transitions: a single image event of 20 photos 3
// s apart, cycling photo1 to photo6, each after the first entering with a 0.5 s change from
// `kinds`, and the event itself fading in and out over 0.5 s.
void BenchSession::WriteTransitionScene() {
  const char* kinds[] = {"crossfade", "slide-left", "wipe-right",
                         "crossfade", "slide-up",   "wipe-down"};
  std::vector<models::ImageResource> entries;
  for (int i = 0; i < 20; ++i) {
    auto entry = build::ImageEntry("photo" + std::to_string(i % 6 + 1), 3.0 * i);
    // Entry i uses kinds[i % 6]: entry 1 slides left, entry 6 is a crossfade, and entry 7 slides
    // left again.
    if (i > 0) entry = build::WithTransition(entry, build::Change(kinds[i % 6], 0.5));
    entries.push_back(entry);
  }
  models::TimelineData timeline;
  timeline.timeline.push_back(build::SizedByFrameWidth(
      build::WithTransitions(build::ImageEvent(0.0, 60.0, entries), build::Change("fade", 0.5),
                             build::Change("fade", 0.5)),
      1.0));
  timeline.timeline.push_back(Image("logo", 0, 60, {{0.78, 0.03, std::nullopt}}, 0.2));
  // Ten captions, each 5 s within a 6 s slot (0.5–5.5, 6.5–11.5, …), fading over 0.3 s at both
  // ends.
  for (int i = 0; i < 10; ++i) {
    timeline.timeline.push_back(
        build::WithTransitions(Text("シーン" + std::to_string(i + 1) + "：春の公園を歩く\nScene " +
                                        std::to_string(i + 1) + ": a walk in the park in spring",
                                    6.0 * i + 0.5, 6.0 * i + 5.5, 0.5, 0.85, 40),
                               build::Change("fade", 0.3), build::Change("fade", 0.3)));
  }
  for (int i = 0; i < 4; ++i) {
    timeline.timeline.push_back(
        build::AudioEvent("speech" + std::to_string(i + 1), 3 + 15 * i, 5 + 15 * i));
  }
  timeline.timeline.push_back(build::AudioEvent("music", 0.0, 60.0, 0.5, true));
  WriteDocument(folder_ + "/timeline.json", timeline);
  models::ProjectSettingData settings;
  settings.video = {1280, 720, 30};
  WriteDocument(folder_ + "/project-settings.json", settings);
}

// Adds `photos` one-second slides at 5 fps to the existing resources. Each slide is a hard link to
// phone1, phone2 or phone3 in turn (slide 4 links to phone2), taking no extra disk space.
void BenchSession::WriteSlideshow(int photos) {
  // Distinct files (hard links) so each counts as a picture of its own.
  models::ResourcesData resources =
      *models::DecodeJson<models::ResourcesData>(ReadFile(folder_ + "/resources.json"));
  models::TimelineData timeline;
  for (int i = 0; i < photos; ++i) {
    const std::string name = "images/slide" + std::to_string(i) + ".jpg";
    std::error_code ignored;
    std::filesystem::create_hard_link(
        resourcesDir() + "/images/phone" + std::to_string(i % 3 + 1) + ".jpg",
        resourcesDir() + "/" + name, ignored);
    resources.resources.push_back(Record("slide" + std::to_string(i), "image", name));
    timeline.timeline.push_back(
        Image("slide" + std::to_string(i), i, i + 1, {{0, 0, std::nullopt}}, 1.0));
  }
  WriteDocument(folder_ + "/resources.json", resources);
  WriteDocument(folder_ + "/timeline.json", timeline);
  models::ProjectSettingData settings;
  settings.video = {1280, 720, 5};
  WriteDocument(folder_ + "/project-settings.json", settings);
}

// Three overlapping photos and two captions for 5 s at 1080p, with photo2 given the object anchor
// "bottom-right".
void BenchSession::WritePreviewScene() {
  models::TimelineData timeline;
  timeline.timeline.push_back(Image("photo1", 0, 5, {{0, 0, std::nullopt}}, 1.0));
  timeline.timeline.push_back(
      Image("photo2", 0, 5, {{0.95, 0.95, std::nullopt}}, 0.4, "bottom-right"));
  timeline.timeline.push_back(Image("photo3", 0, 5, {{0.05, 0.05, std::nullopt}}, 0.3));
  timeline.timeline.push_back(Text("春の公園を歩く一日", 0, 5, 0.5, 0.7, 64));
  timeline.timeline.push_back(
      Text("A day walking in the park in spring, with friends and a picnic", 0, 5, 0.5, 0.85, 40));
  WriteDocument(folder_ + "/timeline.json", timeline);
  models::ProjectSettingData settings;
  settings.video = {1920, 1080, 30};
  WriteDocument(folder_ + "/project-settings.json", settings);
}

// The same layout as the preview scene, with the 12-megapixel phone photos and only the first
// caption.
void BenchSession::WritePhonePhotoScene() {
  models::TimelineData timeline;
  timeline.timeline.push_back(Image("phone1", 0, 5, {{0, 0, std::nullopt}}, 1.0));
  timeline.timeline.push_back(
      Image("phone2", 0, 5, {{0.95, 0.95, std::nullopt}}, 0.4, "bottom-right"));
  timeline.timeline.push_back(Image("phone3", 0, 5, {{0.05, 0.05, std::nullopt}}, 0.3));
  timeline.timeline.push_back(Text("春の公園を歩く一日", 0, 5, 0.5, 0.7, 64));
  WriteDocument(folder_ + "/timeline.json", timeline);
  models::ProjectSettingData settings;
  settings.video = {1920, 1080, 30};
  WriteDocument(folder_ + "/project-settings.json", settings);
}

namespace {

// The clip file of `keyFrames`, made once by FFmpeg; answers its name under
// the resources folder.
std::string MakeBenchClip(const std::string& resourcesDir, ClipKeyFrames keyFrames) {
  // The two variants have different names, so each is encoded once and reused while its file
  // exists.
  const bool everySecond = keyFrames == ClipKeyFrames::EverySecond;
  const std::string name = everySecond ? "video/clip-gop30.mp4" : "video/clip.mp4";
  const std::string clip = resourcesDir + "/" + name;
  if (!std::filesystem::exists(clip)) {
    std::filesystem::create_directories(resourcesDir + "/video");
    std::vector<std::string> arguments = {"-v",       "error",
                                          "-f",       "lavfi",
                                          "-i",       "testsrc2=s=1920x1080:r=30:d=60",
                                          "-f",       "lavfi",
                                          "-i",       "sine=frequency=440:duration=60",
                                          "-c:v",     "libx264",
                                          "-preset",  "veryfast",
                                          "-pix_fmt", "yuv420p"};
    // At 30 fps, -g 30 puts a key frame every second; without it libx264 chooses its own key frame
    // spacing.
    if (everySecond) arguments.insert(arguments.end(), {"-g", "30"});
    arguments.insert(arguments.end(), {"-c:a", "aac", "-y", clip});
    auto made = RunProcess("ffmpeg", arguments,
                           {.capture = OutputCapture::Combined, .timeout = std::nullopt});
    Require(made.has_value(), "cannot make " + clip + (made ? "" : ": " + made.error().Text()));
  }
  return name;
}

models::Resource ClipRecord(const std::string& id, const std::string& filePath) {
  models::Resource record;
  record.id = record.name = id;
  record.type = "video";
  // The metadata is written directly, not probed from the clip.
  record.video = models::VideoData{filePath, models::VideoMeta{1920, 1080, 60000, true}};
  return record;
}

}  // namespace

std::string BenchSession::WriteClipScene(ClipKeyFrames keyFrames) {
  const std::string name = MakeBenchClip(resourcesDir(), keyFrames);
  models::ResourcesData resources =
      *models::DecodeJson<models::ResourcesData>(ReadFile(folder_ + "/resources.json"));
  // Any earlier "clip" record is removed first, so repeated calls leave exactly one.
  std::erase_if(resources.resources,
                [](const models::Resource& resource) { return resource.id == "clip"; });
  resources.resources.push_back(ClipRecord("clip", name));
  WriteDocument(folder_ + "/resources.json", resources);
  models::TimelineData timeline;
  timeline.timeline.push_back(
      build::SizedByFrameWidth(build::ImageEvent(0.0, 60.0, {build::VideoEntry("clip")}), 1.0));
  WriteDocument(folder_ + "/timeline.json", timeline);
  models::ProjectSettingData settings;
  settings.video = {1920, 1080, 30};
  WriteDocument(folder_ + "/project-settings.json", settings);
  // Answers the clip's full path, unlike MakeBenchClip's relative name.
  return resourcesDir() + "/" + name;
}

// Each of `count` clips is a hard link to one encoded clip, made only when missing. AllAtOnce
// shows all of them for 4 s in a grid of ceil(sqrt(count)) columns, each 1/columns wide: with 5
// clips, columns = 3 and clip 4 sits at (1/3, 1/3). Otherwise each clip plays alone in turn for
// 4/count seconds: with 4 clips, clip 2 runs from 2 to 3 s.
void BenchSession::WriteClipsScene(int count, ClipsShown shown) {
  const std::string original =
      resourcesDir() + "/" + MakeBenchClip(resourcesDir(), ClipKeyFrames::Encoder);
  models::ResourcesData resources =
      *models::DecodeJson<models::ResourcesData>(ReadFile(folder_ + "/resources.json"));
  models::TimelineData timeline;
  constexpr double kLength = 4.0;
  const int columns =
      shown == ClipsShown::AllAtOnce ? static_cast<int>(std::ceil(std::sqrt(count))) : 1;
  for (int i = 0; i < count; ++i) {
    const std::string id = "many" + std::to_string(i);
    const std::string name = "video/" + id + ".mp4";
    if (!std::filesystem::exists(resourcesDir() + "/" + name)) {
      std::filesystem::create_hard_link(original, resourcesDir() + "/" + name);
    }
    // Replacing a record with the same id keeps repeated calls from piling up duplicates.
    std::erase_if(resources.resources,
                  [&](const models::Resource& resource) { return resource.id == id; });
    resources.resources.push_back(ClipRecord(id, name));
    const double x = static_cast<double>(i % columns) / columns;
    const double y = static_cast<double>(i / columns) / columns;
    const double start = shown == ClipsShown::AllAtOnce ? 0.0 : kLength * i / count;
    const double end = shown == ClipsShown::AllAtOnce ? kLength : kLength * (i + 1) / count;
    timeline.timeline.push_back(build::SizedByFrameWidth(
        build::ImageEvent(start, end, {build::VideoEntry(id, start)}, {{x, y, std::nullopt}}),
        1.0 / columns));
  }
  WriteDocument(folder_ + "/resources.json", resources);
  WriteDocument(folder_ + "/timeline.json", timeline);
  models::ProjectSettingData settings;
  settings.video = {1280, 720, 30};
  WriteDocument(folder_ + "/project-settings.json", settings);
}

// A new provider on each call, all pointing at this folder.
std::shared_ptr<domain::services::SessionDirProvider> BenchSession::dirProvider() const {
  return std::make_shared<FixedDirProvider>(folder_);
}

// Each factory takes the session folder and reads its fixed document name there; every repository
// made here refuses writes.
std::shared_ptr<domain::repository::ResourcesRepository> FileResourcesRepository(
    const std::string& folder) {
  return std::make_shared<FileResources>(folder + "/resources.json");
}
std::shared_ptr<domain::repository::TimelineRepository> FileTimelineRepository(
    const std::string& folder) {
  return std::make_shared<FileTimeline>(folder + "/timeline.json");
}
std::shared_ptr<domain::repository::ProjectSettingsRepository> FileProjectSettingsRepository(
    const std::string& folder) {
  return std::make_shared<
      FileRepository<domain::repository::ProjectSettingsRepository, models::ProjectSettingData>>(
      folder + "/project-settings.json");
}
std::shared_ptr<domain::repository::AppSettingsRepository> FixedAppSettings(
    std::string ffmpegPath) {
  return std::make_shared<FixedSettings>(std::move(ffmpegPath));
}

}  // namespace zelk::bench
