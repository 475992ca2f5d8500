#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/picture.h"

namespace zelk::domain::media {

// What a video clip is: the size it is shown at (its rotation and pixel
// shape applied), its length and whether it carries sound.
struct VideoClipInfo {
  int width = 0;
  int height = 0;
  int64_t durationMs = 0;
  bool hasAudio = false;
  double frameRate = 0;  // frames a second, as the file says; 0 when it does not
  friend bool operator==(const VideoClipInfo&, const VideoClipInfo&) = default;
};

// Where a clip file's time 0 lies: at the start of the file (the moment
// FFmpeg lines its sound up with), or at timestamp 0 (a preview copy, whose
// timestamps were written counted from the original's start).
enum class ClipTimeZero { AtFileStart, AtTimestampZero };

// The times of a clip's key frames, in seconds from its start, ascending.
using KeyFrameIndex = std::vector<double>;

// The frames of one open video clip. A clip's time 0 is the start of its
// file (the moment FFmpeg lines its sound up with), so that picture and sound
// stay together; frames are found by their own timestamps, so variable frame
// rates play at their real pace. Safe to call from several threads.
class IClipDecoder {
 public:
  virtual ~IClipDecoder() = default;
  // The frame shown `seconds` into the clip (the last one whose time is not
  // after it; before the first frame the first, past the end the last),
  // rotated upright and converted to RGB at exactly `width` × `height`.
  // Asking for a later time decodes on from where the decoder is; an earlier
  // one, or one past a key frame further on, seeks to the key frame before it
  // first and decodes from there.
  [[nodiscard]] virtual Result<models::PicturePtr> FrameAt(double seconds, int width,
                                                           int height) = 0;
};

// The door to the video decoding library: measuring, indexing and opening
// clip files. Files are read through the data folder's rules (no symbolic
// link below it is followed).
class IVideoDecoding {
 public:
  virtual ~IVideoDecoding() = default;
  // Measures a clip, recognised by its content whatever its name, and decodes
  // its first frame to be sure it can be shown. A file without a video stream
  // fails with the code clip.no_video_stream.
  [[nodiscard]] virtual Result<VideoClipInfo> Probe(const std::string& path) = 0;
  // Reads where the clip's key frames are (the whole file, decoding nothing).
  [[nodiscard]] virtual Result<KeyFrameIndex> ReadKeyFrames(const std::string& path) = 0;
  // Opens a decoder on the clip. `keyFrames` (may be empty: the file's own
  // index serves) tells it where seeking lands. It keeps up to `keepFrames`
  // decoded frames, so that requests a little out of order (neighbouring
  // frames drawn on several cores) are served without seeking back.
  [[nodiscard]] virtual Result<std::unique_ptr<IClipDecoder>> Open(
      const std::string& path, KeyFrameIndex keyFrames, size_t keepFrames,
      ClipTimeZero zero = ClipTimeZero::AtFileStart) = 0;
  // Writes the preview's copy of a clip to `copyPath` (replacing it whole):
  // every frame, upright, at `width` × `height`, each a picture of its own
  // (Motion JPEG in a NUT file), so that any frame is one seek and one small
  // decode away. Its timestamps keep the original's exactly, counted from
  // the original's time 0 (open it with ClipTimeZero::AtTimestampZero).
  // A stop requested on `stop` abandons the copy (nothing is left of it).
  [[nodiscard]] virtual Status WritePreviewCopy(const std::string& path,
                                                const std::string& copyPath, int width, int height,
                                                std::stop_token stop = {}) = 0;
};

}  // namespace zelk::domain::media
