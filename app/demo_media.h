#pragma once

#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk {

// Media the program makes itself for the demo project: a few pictures and a
// short piece of music, written into `folder`. Answers the files' paths.
struct DemoMedia {
  std::vector<std::string> pictures;   // three 1280×720 scenes
  std::vector<std::string> animation;  // two 480×270 frames of the same size
  std::string music;                   // a WAV melody
};

[[nodiscard]] Result<DemoMedia> MakeDemoMedia(const std::string& folder, int musicSeconds);

}  // namespace zelk
