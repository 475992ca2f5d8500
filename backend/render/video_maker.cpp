#include "backend/render/video_maker.h"

#include <libyuv.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "backend/base/paths.h"
#include "backend/base/text.h"
#include "backend/render/ffmpeg_path.h"

namespace zelk::render {

namespace models = domain::models;
namespace repository = domain::repository;
namespace {

// The arguments every video shares after its inputs: H.264 in 4:2:0 and, with
// a sound track, AAC at a rate that keeps music clean, the whole limited to
// the content's exact length; a subtitle track (the last input) as MP4 text.
void AddOutputArguments(std::vector<std::string>& arguments, bool withAudio, double duration,
                        int64_t fps, const EncodeOptions& options, const std::string& outputPath) {
  const bool withSubtitles = !options.subtitles.path.empty();
  if (withSubtitles) {
    // With a third kind of stream, each is named.
    arguments.insert(arguments.end(), {"-map", "0:v"});
    if (withAudio) arguments.insert(arguments.end(), {"-map", "1:a"});
    arguments.insert(arguments.end(), {"-map", withAudio ? "2:s" : "1:s"});
  }
  arguments.insert(arguments.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
  if (!options.preset.empty()) arguments.insert(arguments.end(), {"-preset", options.preset});
  if (options.crf) arguments.insert(arguments.end(), {"-crf", std::to_string(*options.crf)});
  if (options.aqMode)
    arguments.insert(arguments.end(), {"-aq-mode", std::to_string(*options.aqMode)});
  if (!options.keyFrames.empty()) {
    // Times a little before each frame's own, so that rounding never moves
    // a key frame to the frame after.
    const auto rate = static_cast<double>(std::max<int64_t>(1, fps));
    std::string times;
    for (int64_t frame : options.keyFrames) {
      if (!times.empty()) times += ",";
      times += FormatFixed(std::max(0.0, (static_cast<double>(frame) - 0.25) / rate), 4);
    }
    arguments.insert(arguments.end(), {"-force_key_frames", times});
  }
  if (!options.frameStatsPath.empty())
    arguments.insert(arguments.end(), {"-vstats_file", options.frameStatsPath});
  if (withAudio) {
    // The video lasts as long as its content: no stream is cut to the other's
    // length, and the limit is the exact length, not a rounded one.
    arguments.insert(arguments.end(),
                     {"-c:a", "aac", "-b:a", std::to_string(kSoundBitsPerSecond / 1000) + "k", "-t",
                      FormatFixed(duration, 3)});
  }
  if (withSubtitles) {
    arguments.insert(arguments.end(), {"-c:s", "mov_text", "-metadata:s:s:0",
                                       "language=" + options.subtitles.language});
    if (!withAudio) arguments.insert(arguments.end(), {"-t", FormatFixed(duration, 3)});
  }
  if (options.fastStart) arguments.insert(arguments.end(), {"-movflags", "+faststart"});
  arguments.insert(arguments.end(), {"-y", FileArgument(outputPath)});
}

// The inputs after the frames: the sound track, then the subtitles.
void AddInputs(std::vector<std::string>& arguments, bool withAudio, const std::string& audioPath,
               const EncodeOptions& options) {
  if (withAudio) arguments.insert(arguments.end(), {"-i", FileArgument(audioPath)});
  if (!options.subtitles.path.empty()) {
    arguments.insert(arguments.end(), {"-f", "ass", "-i", FileArgument(options.subtitles.path)});
  }
}

}  // namespace

Status VideoMaker::GenerateVideo(const std::string& framesDir, const std::string& audioPath,
                                 const models::ProjectSettingData& settings, double duration,
                                 const std::string& outputPath, const EncodeOptions& options) {
  // FFmpeg expands the number itself and finds the first frame among 0 to 4,
  // so numbering from 1 needs no start number.
  const std::string pattern = JoinPath(framesDir, "Frame%02d.png");
  const bool withAudio = !audioPath.empty() && StatOk(audioPath);
  std::vector<std::string> arguments = {"-framerate", std::to_string(settings.video.fps), "-i",
                                        pattern};
  AddInputs(arguments, withAudio, audioPath, options);
  arguments.insert(arguments.end(), {"-s", std::to_string(settings.video.width) + "x" +
                                               std::to_string(settings.video.height)});
  AddOutputArguments(arguments, withAudio, duration, settings.video.fps, options, outputPath);

  auto executable =
      ZELK_TRY_WRAP(GetFFmpegPath(*appSettingsRepository_), "failed to get ffmpeg path");
  ZELK_TRY(RunFFmpeg(executable, arguments));
  return Ok();
}

Result<std::unique_ptr<VideoStream>> VideoMaker::StartVideoStream(const std::string& audioPath,
                                                                  const models::VideoConfig& video,
                                                                  double duration,
                                                                  const std::string& outputPath,
                                                                  const EncodeOptions& options) {
  const bool withAudio = !audioPath.empty() && StatOk(audioPath);
  const std::string size = std::to_string(video.width) + "x" + std::to_string(video.height);
  std::vector<std::string> arguments = {
      "-hide_banner", "-nostdin", "-f", "rawvideo",   "-pix_fmt",
      "yuv420p",      "-s",       size, "-framerate", std::to_string(video.fps),
      "-i",           "pipe:0"};
  AddInputs(arguments, withAudio, audioPath, options);
  AddOutputArguments(arguments, withAudio, duration, video.fps, options, outputPath);

  auto executable =
      ZELK_TRY_WRAP(GetFFmpegPath(*appSettingsRepository_), "failed to get ffmpeg path");
  auto ffmpeg = ZELK_TRY_WRAP(
      ChildProcess::Start(executable, arguments,
                          {.keepOutput = 16 * 1024, .environment = ToolEnvironment()}),
      "ffmpeg failed");
  return std::make_unique<VideoStream>(std::move(ffmpeg), static_cast<int>(video.width),
                                       static_cast<int>(video.height));
}

bool VideoMaker::PrefersFrameFiles() {
  auto loaded = appSettingsRepository_->Load();
  return loaded && *loaded && (*loaded)->ffmpeg.frameFiles.value_or(false);
}

std::string VideoMaker::InterfaceLanguage() {
  auto loaded = appSettingsRepository_->Load();
  return loaded && *loaded ? (*loaded)->language : "ja";
}

size_t VideoStream::FrameBytes(int width, int height) {
  const size_t chroma =
      static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((height + 1) / 2);
  return static_cast<size_t>(width) * static_cast<size_t>(height) + 2 * chroma;
}

Status VideoStream::WriteFrame(const uint8_t* pixels, int stride) {
  yuv_.resize(FrameBytes(width_, height_));
  const int chromaWidth = (width_ + 1) / 2;
  uint8_t* y = yuv_.data();
  uint8_t* u = y + static_cast<size_t>(width_) * height_;
  uint8_t* v = u + static_cast<size_t>(chromaWidth) * ((height_ + 1) / 2);
  // libyuv's "ARGB" is the canvas's word 0xAARRGGBB as it lies in memory on
  // a little-endian machine.
  static_assert(std::endian::native == std::endian::little);
  if (libyuv::ARGBToI420(pixels, stride, y, width_, u, chromaWidth, v, chromaWidth, width_,
                         height_) != 0) {
    return Fail("failed to convert a frame for the encoder");
  }
  return ffmpeg_->Write(yuv_.data(), yuv_.size());
}

Status VideoStream::Finish() {
  auto ended = ffmpeg_->Wait();
  if (!ended)
    return Fail("ffmpeg failed: " + ended.error().Text() +
                ", output: " + LastLines(ffmpeg_->Output(), 12));
  return Ok();
}

std::string VideoStream::Output() const { return ffmpeg_->Output(); }

std::shared_ptr<VideoMaker> NewVideoMaker(
    std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository) {
  return std::make_shared<VideoMaker>(std::move(appSettingsRepository));
}

}  // namespace zelk::render
