#pragma once

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zelk::fakes {

// A stand-in for a VOICEVOX engine on a loopback port. /speakers lists two
// voices of two styles each (ids 2 and 0, 3 and 1, in that order); any other
// style id is refused with 422 as the engine does. /audio_query answers the
// engine's query for the text: accent phrases that end at white space, at
// punctuation (followed by a pause as long as a mora) and after a particle
// (はがをにでとも), one mora of 0.05 + 0.2 s for every other character (a
// hiragana read as its katakana), and no silence before or after, so that a
// line lasts 0.25 s per character as it always did here. /synthesis answers a
// real WAV exactly as long as the query it is given says (moras, pauses,
// silences, divided by its speedScale), so a test can hear the speed and knows
// when each phrase is spoken; a query without phrases gives 0.25 s per
// character of its "kana", at least 0.5 s.
class FakeVoiceVox {
 public:
  struct Request {
    std::string path;    // "/audio_query" or "/synthesis"
    std::string query;   // the raw query string
    std::string body;
    std::string text;    // decoded "text" parameter
    int speaker = 0;
    std::string contentType;
    // The scales of a /synthesis query (the engine's defaults when absent).
    double speedScale = 1.0;
    double pitchScale = 0.0;
    double intonationScale = 1.0;
    double volumeScale = 1.0;
  };

  static constexpr double kConsonantSeconds = 0.05;
  static constexpr double kVowelSeconds = 0.2;
  static constexpr double kPauseSeconds = 0.25;
  static constexpr double kSilenceSeconds = 0;

  FakeVoiceVox();
  ~FakeVoiceVox();

  int Port() const { return port_; }
  // Makes every request for this speaker fail with status 500.
  void FailSpeaker(int speaker);
  // Makes every /synthesis answer these bytes, whatever it was asked.
  void AnswerSynthesisWith(std::string wav);
  // Makes every answer wait this long first (or until the engine stops).
  void Delay(std::chrono::milliseconds delay);
  std::vector<Request> Requests();

  // A mono 16-bit WAV of the given length in milliseconds.
  static std::string Wav(int milliseconds);

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::set<int> failing_;
  std::chrono::milliseconds delay_{0};
  std::optional<std::string> synthesis_;
  std::vector<Request> requests_;
};

}  // namespace zelk::fakes
