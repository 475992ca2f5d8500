#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk::domain::external {

// One style of an engine's voice ("ノーマル"), by the id synthesis takes.
struct VoiceStyle {
  std::string name;
  int64_t id = 0;
  friend bool operator==(const VoiceStyle&, const VoiceStyle&) = default;
};

// One voice of the engine (a speaker, "四国めたん") with its styles.
struct Voice {
  std::string name;
  std::string speakerUuid;
  std::vector<VoiceStyle> styles;
  friend bool operator==(const Voice&, const Voice&) = default;
};

// A VOICEVOX engine: its voices, an audio query for a text and style, then
// the WAV.
class VoiceVoxClient {
 public:
  virtual ~VoiceVoxClient() = default;
  // The engine's voices in its own order (GET /speakers).
  [[nodiscard]] virtual Result<std::vector<Voice>> Speakers() = 0;
  [[nodiscard]] virtual Result<std::string> AudioQuery(const std::string& text, int speakerId) = 0;
  [[nodiscard]] virtual Result<std::string> Synthesis(const std::string& audioQuery, int speakerId) = 0;
};

}  // namespace zelk::domain::external
