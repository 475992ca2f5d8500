#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk::domain::external {

// An OpenAI-compatible speech server (POST {baseUrl}/audio/speech), as local
// servers and hosted services serve it. Settings are read on every call.
class SpeechServerClient {
 public:
  virtual ~SpeechServerClient() = default;
  // True when the application settings name a server.
  [[nodiscard]] virtual bool Configured() = 0;
  // The server's voices ({baseUrl}/audio/voices); empty when it lists none,
  // which many servers do: the user then types a voice's name.
  [[nodiscard]] virtual Result<std::vector<std::string>> Voices() = 0;
  // `text` spoken in `voice` at `speed`, as a WAV.
  [[nodiscard]] virtual Result<std::string> Speech(const std::string& text, const std::string& voice,
                                                   double speed) = 0;
};

// One voice of the built-in synthesiser: its name ("en-us"), the language it
// speaks (a BCP 47 tag, "en-US") and a title to show.
struct BuiltinVoiceInfo {
  std::string name;
  std::string language;
  std::string title;
  friend bool operator==(const BuiltinVoiceInfo&, const BuiltinVoiceInfo&) = default;
};

// Where a word begins in the text (in bytes) and when it is heard (ms).
struct SpokenWord {
  size_t textOffset = 0;
  int64_t start = 0;
  friend bool operator==(const SpokenWord&, const SpokenWord&) = default;
};

struct BuiltinSpeech {
  std::string wav;
  // The words in the order they are spoken.
  std::vector<SpokenWord> words;
  // The length of the sound in milliseconds.
  int64_t duration = 0;
};

// The scales of a built-in voice: speed 0.5–2, pitch −0.15–0.15 (as a
// VOICEVOX query's), volume 0–2.
struct BuiltinVoiceScales {
  double speed = 1.0;
  double pitch = 0.0;
  double volume = 1.0;
};

// The speech synthesiser built into the program: no server, no download.
class BuiltinVoice {
 public:
  virtual ~BuiltinVoice() = default;
  [[nodiscard]] virtual std::vector<BuiltinVoiceInfo> Voices() = 0;
  [[nodiscard]] virtual Result<BuiltinSpeech> Speak(const std::string& text, const std::string& voice,
                                                    const BuiltinVoiceScales& scales) = 0;
};

}  // namespace zelk::domain::external
