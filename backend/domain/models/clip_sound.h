#pragma once

#include <cstdint>
#include <string>

namespace zelk::domain::models {

// The sound of a video clip as the video plays it: heard from `start` on the
// timeline for `length`, from `offset` into the clip, at `volume`. A looped
// clip starts again at `loopFrom` each time it reaches `loopTo`. It rises
// from silence over its first `fadeIn` and falls to silence over its last
// `fadeOut`, as its picture appears and goes. Times are milliseconds.
struct ClipSound {
  std::string resourceId;
  int64_t start = 0;
  int64_t length = 0;
  int64_t offset = 0;
  double volume = 1;
  bool loop = false;
  int64_t loopFrom = 0;
  int64_t loopTo = 0;
  int64_t fadeIn = 0;
  int64_t fadeOut = 0;
  friend bool operator==(const ClipSound&, const ClipSound&) = default;
};

}  // namespace zelk::domain::models
