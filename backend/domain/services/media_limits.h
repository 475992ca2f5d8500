#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk::domain::services {

// The containers a clip may be: FFmpeg's demuxer names, as its
// `format_whitelist` option reads them. A demuxer that opens other files or
// addresses (playlists, manifests, concat lists, session descriptions, image
// sequences) is never among them: a user's file is read alone. NUT is the
// preview copies' own container.
inline constexpr const char* kClipFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,nut";

// The containers a sound file may be (MP3, WAV, Ogg, M4A, raw AAC).
inline constexpr const char* kSoundFormats = "mp3,wav,ogg,mov,mp4,m4a,aac";

// The only way FFmpeg may reach a file: by its name on the local disk.
inline constexpr const char* kFileProtocolOnly = "file";

// The largest picture imported or drawn, in pixels (100 megapixels).
inline constexpr int64_t kMaxPicturePixels = 100'000'000;

// The largest clip frame decoded, in pixels (8192 × 8192).
inline constexpr int64_t kMaxClipFramePixels = int64_t{8192} * 8192;

// The most scans a progressive JPEG may have: real encoders write about ten;
// each scan makes the decoder pass over the whole picture again.
inline constexpr int kMaxJpegScans = 256;

// The sample rates a sound may have, in hertz.
inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 384000;

// The most streams a media file may have. FFmpeg's own limit (1000) fails
// with "Cannot allocate memory"; ours says what is wrong.
inline constexpr int kMaxStreams = 100;

// The longest a resource may last: what the timeline's times can hold
// (99:59:59.999).
inline constexpr int64_t kMaxMediaDurationMs = int64_t{100} * 3600 * 1000 - 1;

// The arguments that make ffmpeg or ffprobe read `path` as one user file:
// by the file protocol alone and only as one of `formats`.
inline std::vector<std::string> UserFileInput(const std::string& path, const char* formats) {
  return {"-protocol_whitelist", kFileProtocolOnly, "-format_whitelist", formats, "-i", path};
}

// "W×H (N megapixels)", how a refused size is named.
std::string DescribePictureSize(int64_t width, int64_t height);

// Refuses a sound whose sample rate lies outside what players and our mix take.
[[nodiscard]] Status CheckSampleRate(int64_t rate);

// Why a file of too many streams (`count`, 0 when unknown) is refused.
Error TooManyStreams(int64_t count);

// Why a file claiming to last longer than a timeline can hold is refused.
Error TooLong(int64_t milliseconds);

}  // namespace zelk::domain::services
