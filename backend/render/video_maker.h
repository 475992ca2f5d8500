#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/base/process.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/ports/app_settings_repository.h"

namespace zelk::render {

namespace models = domain::models;
namespace repository = domain::repository;

// A soft subtitle track: the ASS file it is made from (TrackText) and its
// language (ISO 639-2). None while the file is empty.
struct SubtitleTrack {
  std::string path;
  std::string language;
};

// How a video is encoded beyond what every video shares (H.264 in 4:2:0,
// AAC sound): each quality preset has its x264 settings; a playback copy
// asks for speed.
// The rate of a video's AAC sound track.
inline constexpr int kSoundBitsPerSecond = 192'000;

struct EncodeOptions {
  std::string preset;         // x264 preset; empty: the encoder's default
  std::optional<int> crf;     // constant rate factor; absent: the encoder's default
  std::optional<int> aqMode;  // x264 adaptive quantisation; absent: the encoder's default
  bool fastStart = false;     // the index at the front, so a player can seek at once
  SubtitleTrack subtitles;
  // For a size sample: key frames at these frames too (besides where the
  // encoder places them), and the size and type of every encoded frame
  // written to `frameStatsPath` (empty: none).
  std::vector<int64_t> keyFrames;
  std::string frameStatsPath;
};

// A video on its way into FFmpeg: frames drawn as canvas pixels (one
// native-endian 0xXXRRGGBB word per pixel) are converted here to the
// encoder's own 4:2:0 YUV (BT.601, limited range, as FFmpeg converts by
// default) and written in order to its standard input, while FFmpeg encodes
// them with the sound track. Converting here, with libyuv, costs a fraction of
// FFmpeg's own conversion and sends less than half the bytes.
class VideoStream {
 public:
  explicit VideoStream(std::unique_ptr<ChildProcess> ffmpeg, int width, int height)
      : ffmpeg_(std::move(ffmpeg)), width_(width), height_(height) {}
  // Writes one frame; fails as soon as FFmpeg has stopped reading.
  [[nodiscard]] Status WriteFrame(const uint8_t* pixels, int stride);
  // Ends the input and waits for FFmpeg: "ffmpeg failed: <cause>, output:
  // <its last lines>" when it did not end well.
  [[nodiscard]] Status Finish();
  // Stops FFmpeg at once (safe from another thread).
  void Abort() { ffmpeg_->Kill(); }
  // FFmpeg's last lines, for an error.
  [[nodiscard]] std::string Output() const;
  // The bytes of one frame on its way in.
  [[nodiscard]] static size_t FrameBytes(int width, int height);

 private:
  std::unique_ptr<ChildProcess> ffmpeg_;
  int width_;
  int height_;
  std::vector<uint8_t> yuv_;
};

// Encodes a video with FFmpeg (H.264, AAC): from numbered frame files
// ("Frame01.png", ...) or from frames streamed as raw pixels.
class VideoMaker {
 public:
  explicit VideoMaker(std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository)
      : appSettingsRepository_(std::move(appSettingsRepository)) {}

  // `duration` is the video's length in seconds: the sound track is kept to
  // that length even when the last frame starts earlier.
  [[nodiscard]] Status GenerateVideo(const std::string& framesDir, const std::string& audioPath,
                                     const models::ProjectSettingData& settings, double duration,
                                     const std::string& outputPath,
                                     const EncodeOptions& options = {});

  // Starts FFmpeg reading frames of `video`'s size and frame rate from its
  // standard input, with the sound track at `audioPath` (empty: none).
  [[nodiscard]] Result<std::unique_ptr<VideoStream>> StartVideoStream(
      const std::string& audioPath, const models::VideoConfig& video, double duration,
      const std::string& outputPath, const EncodeOptions& options);

  // True when the settings ask for frames to go through PNG files.
  [[nodiscard]] bool PrefersFrameFiles();
  // The interface's language ("ja" or "en"), for a subtitle track that does
  // not tell its own.
  [[nodiscard]] std::string InterfaceLanguage();

 private:
  std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository_;
};

std::shared_ptr<VideoMaker> NewVideoMaker(
    std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository);

}  // namespace zelk::render
