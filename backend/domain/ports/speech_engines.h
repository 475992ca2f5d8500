#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk::domain::external {

// The voice asked of a speech server that lists none: the convention's
// first.
inline constexpr std::string_view kDefaultServerVoice = "alloy";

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

// The timbres a built-in voice can take after its name ("en-us+f3"), in the
// order new speakers of one language are given them.
inline constexpr std::array<std::string_view, 12> kBuiltinVariants = {"f3", "m3", "f4", "m7", "f2", "m2",
                                                                       "f1", "m1", "f5", "m4", "m5", "m6"};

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

// The speech synthesiser built into the program: no server, no download. A
// voice is named by its language ("en-us"), and may add a timbre ("+f3").
class BuiltinVoice {
 public:
  virtual ~BuiltinVoice() = default;
  [[nodiscard]] virtual std::vector<BuiltinVoiceInfo> Voices() = 0;
  [[nodiscard]] virtual Result<BuiltinSpeech> Speak(const std::string& text, const std::string& voice,
                                                    const BuiltinVoiceScales& scales) = 0;
};

}  // namespace zelk::domain::external
