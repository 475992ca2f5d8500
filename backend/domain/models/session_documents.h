#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "backend/domain/models/publishing_settings.h"
#include "backend/domain/models/timestamp.h"
#include "backend/domain/models/voice_settings.h"

namespace zelk::domain::models {

// The identity of a session: its id and the name of its folder.
struct SessionData {
  std::string uuid;
  friend bool operator==(const SessionData&, const SessionData&) = default;
};

// Tokens a language model read and wrote.
struct TokenUsage {
  int64_t input = 0;
  int64_t output = 0;
  friend bool operator==(const TokenUsage&, const TokenUsage&) = default;
};

// How fast the project's last video was rendered and how large it came out,
// for the estimates of the next rendering.
struct RenderingMeasure {
  std::string quality;  // the preset it was rendered with ("" is standard)
  int64_t width = 0;
  int64_t height = 0;
  int64_t fps = 0;
  double framesPerSecond = 0;  // frames made per second of waiting
  double bytesPerSecond = 0;   // bytes of video per second of it
  friend bool operator==(const RenderingMeasure&, const RenderingMeasure&) = default;
};

// project.json
struct ProjectData {
  std::string id;
  std::string version;
  Timestamp createdAt;
  Timestamp updatedAt;
  // The name the user gave the project; left out of the file while empty, so
  // that documents written before names existed read and write back unchanged.
  std::string name;
  // Where the project's video was last rendered to; left out while empty.
  std::string outputPath;
  // True for the demo project that "Open demo project" reopens; left out while false.
  bool demo = false;
  // The tokens every AI request of the project used so far; left out until one did.
  std::optional<TokenUsage> tokens;
  // The last rendering of its video; left out until there was one.
  std::optional<RenderingMeasure> lastRendering;
  friend bool operator==(const ProjectData&, const ProjectData&) = default;
};

struct VideoConfig {
  int64_t width = 0;
  int64_t height = 0;
  int64_t fps = 0;
  friend bool operator==(const VideoConfig&, const VideoConfig&) = default;
};

// How the sound track is mixed beyond each event's own volume.
struct MixSettings {
  // Audio events and clip sound are lowered while a voiced speech line
  // plays (a sidechain compressor keyed by the speech), so speech stays
  // clear over music.
  bool duckUnderSpeech = false;
  friend bool operator==(const MixSettings&, const MixSettings&) = default;
};

// project-settings.json
struct ProjectSettingData {
  VideoConfig video;
  // The voice of each speaker label, kept with the project so that a label
  // sounds the same in every generation; left out while empty.
  std::map<std::string, VoiceSettings> voices;
  // How the video is rendered (quality, subtitles); left out at the defaults.
  std::optional<RenderSettings> render;
  // Captions the program draws for the project; left out while there are none.
  std::optional<CaptionSettings> captions;
  // How the sound track is mixed; left out at the defaults.
  std::optional<MixSettings> mix;
  friend bool operator==(const ProjectSettingData&, const ProjectSettingData&) = default;
};

}  // namespace zelk::domain::models
