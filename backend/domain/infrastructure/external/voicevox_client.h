#pragma once

#include <string>

#include "backend/base/error.h"

namespace zelk::domain::external {

// A VOICEVOX engine: an audio query for a text and speaker, then the WAV.
class VoiceVoxClient {
 public:
  virtual ~VoiceVoxClient() = default;
  [[nodiscard]] virtual Result<std::string> AudioQuery(const std::string& text, int speakerId) = 0;
  [[nodiscard]] virtual Result<std::string> Synthesis(const std::string& audioQuery, int speakerId) = 0;
};

}  // namespace zelk::domain::external
