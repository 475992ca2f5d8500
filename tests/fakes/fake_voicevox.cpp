/*
 * Plays a VOICEVOX engine for tests on a loopback port. Each engine route first calls `record`,
 * which logs the request, reads the /synthesis scales and takes `mutex_`. It may wait out `delay_`
 * on `stopped_`, and it reports whether the speaker is set to fail. /audio_query builds phrases
 * from the text with `AccentPhrases`. /synthesis times its WAV with `SpokenSeconds` from the
 * posted query, or from its "kana" when the query has no phrases. The /__control routes let a test
 * in another process read the log and set the delay; they skip `record`. The destructor sets
 * `stopping_` and wakes the waiters before stopping the server, so a delayed handler does not hold
 * up the join.
 */
#include "tests/fakes/fake_voicevox.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "backend/base/text.h"
#include "backend/base/wav.h"

namespace zelk::fakes {
namespace {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx); "あa" is 4 bytes but counts
// as 2.
size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The voices /speakers lists, as a VOICEVOX engine names them.
const char* kSpeakers = R"([
  {"name":"四国めたん","speaker_uuid":"7ffcb7ce-00ec-4bdc-82cd-45a8889e43ff","version":"0.14.0",
   "styles":[{"name":"ノーマル","id":2},{"name":"あまあま","id":0}]},
  {"name":"ずんだもん","speaker_uuid":"388f246b-8c41-4ac1-8e2d-5d79f3ff56d9","version":"0.14.0",
   "styles":[{"name":"ノーマル","id":3},{"name":"あまあま","id":1}]}
])";

// Ids 0 to 3 are exactly the four style ids in `kSpeakers`.
bool KnownStyle(int id) { return id >= 0 && id <= 3; }

// Text that is not valid UTF-8 decodes as empty and yields no phrases.
std::u32string Decode(const std::string& text) { return zelk::DecodeUtf8(text).value_or(U""); }
std::string Encode(char32_t c) { return zelk::EncodeUtf8(std::u32string(1, c)); }

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == 0x3000; }
bool IsPunctuation(char32_t c) { return std::u32string_view(U"、。，．,.!?！？").find(c) != std::u32string_view::npos; }
bool IsParticle(char32_t c) { return std::u32string_view(U"はがをにでとも").find(c) != std::u32string_view::npos; }

// The engine's audio query for a text, as the stand-in reads it: a phrase
// ends at white space, at punctuation (with a pause) and after a particle;
// every other character is one mora (a hiragana read as its katakana).
nlohmann::json AccentPhrases(const std::string& text) {
  nlohmann::json phrases = nlohmann::json::array();
  nlohmann::json moras = nlohmann::json::array();
  // Closes the open phrase. A pause gives it a "pau" pause mora of `kPauseSeconds`.
  const auto close = [&](bool pause) {
    nlohmann::json pauseMora = nullptr;
    if (pause) {
      pauseMora = {{"text", "、"}, {"consonant", nullptr}, {"consonant_length", nullptr}, {"vowel", "pau"},
                   {"vowel_length", FakeVoiceVox::kPauseSeconds}, {"pitch", 0.0}};
    }
    // Back-to-back punctuation adds one pause at most, and white space after a closed phrase adds
    // nothing.
    if (moras.empty()) {
      // Punctuation after a particle pauses the phrase the particle ended.
      if (pause && !phrases.empty() && phrases.back()["pause_mora"].is_null()) phrases.back()["pause_mora"] = pauseMora;
      return;
    }
    phrases.push_back({{"moras", moras}, {"accent", 1}, {"pause_mora", pauseMora}, {"is_interrogative", false}});
    moras = nlohmann::json::array();
  };
  const std::u32string characters = Decode(text);
  for (size_t i = 0; i < characters.size(); ++i) {
    const char32_t c = characters[i];
    if (IsSpace(c)) {
      close(false);
      continue;
    }
    if (IsPunctuation(c)) {
      close(true);
      continue;
    }
    // Shifts the hiragana block onto katakana; U+3042 becomes U+30A2.
    const char32_t read = c >= 0x3041 && c <= 0x3096 ? c + 0x60 : c;
    moras.push_back({{"text", Encode(read)}, {"consonant", "k"}, {"consonant_length", FakeVoiceVox::kConsonantSeconds},
                     {"vowel", "a"}, {"vowel_length", FakeVoiceVox::kVowelSeconds}, {"pitch", 5.5}});
    // A particle as the last character is closed by the final `close` below instead. For example,
    // "わたしは、げんき" gives the phrase ワタシハ, which takes the pause from "、", then ゲンキ: 7 moras * 0.25 s
    // + 0.25 s of pause = 2.0 s.
    if (IsParticle(c) && i + 1 < characters.size()) close(false);
  }
  close(false);
  return phrases;
}

// How long the speech of a query lasts, as the engine times it.
double SpokenSeconds(const nlohmann::json& query) {
  const auto number = [](const nlohmann::json& object, const char* name, double fallback) {
    return object.is_object() && object.contains(name) && object[name].is_number() ? object[name].get<double>()
                                                                                      : fallback;
  };
  // The pre- and post-phoneme lengths are `kSilenceSeconds` in the answered query, so they add 0
  // unless a test posts others.
  double seconds = number(query, "prePhonemeLength", 0) + number(query, "postPhonemeLength", 0);
  // A numeric `pauseLength` replaces each pause mora's own length; `pauseLengthScale` then
  // multiplies whichever one applies.
  const bool fixedPause = query.contains("pauseLength") && query["pauseLength"].is_number();
  // Reached only when "accent_phrases" is a non-empty array, as the /synthesis handler checks.
  for (const auto& phrase : query["accent_phrases"]) {
    for (const auto& mora : phrase["moras"]) {
      seconds += number(mora, "consonant_length", 0) + number(mora, "vowel_length", 0);
    }
    if (phrase.contains("pause_mora") && phrase["pause_mora"].is_object()) {
      seconds += (fixedPause ? query["pauseLength"].get<double>() : number(phrase["pause_mora"], "vowel_length", 0)) *
                 number(query, "pauseLengthScale", 1);
    }
  }
  // The speed is held at 0.01 or more, so a zero or negative speedScale does not divide by zero or
  // flip the sign; 2.0 s at speedScale 2 lasts 1.0 s.
  return seconds / std::max(0.01, number(query, "speedScale", 1.0));
}

// Gives the recorded value of a scale, or the engine default when it is absent or not a number.
double Scale(const nlohmann::json& query, const char* name, double fallback) {
  return query.is_object() && query.contains(name) && query[name].is_number() ? query[name].get<double>() : fallback;
}

}  // namespace

// 24000 samples per second; `reserve` sets aside two bytes per sample, one 16-bit sample each.
std::string FakeVoiceVox::Wav(int milliseconds) {
  const uint32_t rate = 24000;
  const uint32_t samples = rate * static_cast<uint32_t>(milliseconds) / 1000;
  std::string data;
  data.reserve(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) {
    // A quiet 220 Hz square wave.
    AppendSample(data, ((i * 220 * 2 / rate) % 2) ? 1200 : -1200);
  }
  return MonoWav(data, rate);
}

FakeVoiceVox::FakeVoiceVox() {
  const auto record = [this](const httplib::Request& request) {
    Request recorded;
    recorded.path = request.path;
    // The raw query string is whatever follows the first '?' of the target, or "" when there is
    // none.
    size_t question = request.target.find('?');
    recorded.query = question == std::string::npos ? "" : request.target.substr(question + 1);
    recorded.body = request.body;
    recorded.text = request.get_param_value("text");
    // A missing or non-numeric speaker reads as 0, which `KnownStyle` accepts.
    recorded.speaker = std::atoi(request.get_param_value("speaker").c_str());
    recorded.contentType = request.get_header_value("Content-Type");
    // Only /synthesis bodies are read for scales; other requests keep the struct's defaults.
    if (request.path == "/synthesis") {
      const auto query = nlohmann::json::parse(request.body, nullptr, false);
      recorded.speedScale = Scale(query, "speedScale", 1.0);
      recorded.pitchScale = Scale(query, "pitchScale", 0.0);
      recorded.intonationScale = Scale(query, "intonationScale", 1.0);
      recorded.volumeScale = Scale(query, "volumeScale", 1.0);
    }
    std::unique_lock lock(mutex_);
    requests_.push_back(recorded);
    // Whether the speaker fails is taken before the delay, so `FailSpeaker` calls made during the
    // wait do not affect this request.
    const bool fail = failing_.count(recorded.speaker) > 0;
    // A delay ends early when the engine stops, so a test can make the engine
    // slower than any limit without waiting for it at the end.
    if (delay_.count() > 0) stopped_.wait_for(lock, delay_, [this] { return stopping_; });
    // The lock is released on return, so each handler runs its checks without holding it.
    return std::make_pair(recorded, fail);
  };
  // /speakers is logged and delayed but answers the same list even for a failing speaker.
  server_.Get("/speakers", [record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.set_content(kSpeakers, "application/json");
  });
  server_.Post("/audio_query", [record](const httplib::Request& request, httplib::Response& response) {
    auto [recorded, fail] = record(request);
    // The failure check comes first, so an unknown speaker set to fail gets 500, not 422.
    if (fail) {
      response.status = 500;
      response.set_content(R"({"detail":"speaker failed"})", "application/json");
      return;
    }
    if (!KnownStyle(recorded.speaker)) {
      response.status = 422;
      response.set_content(R"({"detail":"該当する話者が見つかりません"})", "application/json");
      return;
    }
    // Only a missing text is refused; an empty text gives a query with no phrases.
    if (!request.has_param("text")) {
      response.status = 422;
      response.set_content(R"({"detail":[{"loc":["query","text"],"msg":"field required"}]})", "application/json");
      return;
    }
    // `pauseLength` is null, so `SpokenSeconds` times each pause from its pause mora.
    nlohmann::json query = {{"accent_phrases", AccentPhrases(recorded.text)},
                            {"speedScale", 1.0},
                            {"pitchScale", 0.0},
                            {"intonationScale", 1.0},
                            {"volumeScale", 1.0},
                            {"prePhonemeLength", kSilenceSeconds},
                            {"postPhonemeLength", kSilenceSeconds},
                            {"pauseLength", nullptr},
                            {"pauseLengthScale", 1.0},
                            {"outputSamplingRate", 24000},
                            {"outputStereo", false},
                            {"kana", recorded.text},
                            {"speaker", recorded.speaker}};
    response.set_content(query.dump(), "application/json");
  });
  server_.Post("/synthesis", [this, record](const httplib::Request& request, httplib::Response& response) {
    auto [recorded, fail] = record(request);
    if (fail) {
      response.status = 500;
      response.set_content(R"({"detail":"speaker failed"})", "application/json");
      return;
    }
    if (!KnownStyle(recorded.speaker)) {
      response.status = 422;
      response.set_content(R"({"detail":"該当する話者が見つかりません"})", "application/json");
      return;
    }
    {
      std::lock_guard lock(mutex_);
      // A set answer is sent only after the failure and style checks have passed.
      if (synthesis_) {
        response.set_content(*synthesis_, "audio/wav");
        return;
      }
    }
    auto query = nlohmann::json::parse(request.body, nullptr, false);
    int milliseconds = 0;
    // An unparsable body or a query with no phrases falls to the "kana" estimate below.
    if (query.is_object() && query.contains("accent_phrases") && query["accent_phrases"].is_array() &&
        !query["accent_phrases"].empty()) {
      // As long as the query's moras, pauses and silences say, at its speed.
      milliseconds = static_cast<int>(std::lround(SpokenSeconds(query) * 1000));
    } else {
      std::string text = query.is_object() && query.contains("kana") && query["kana"].is_string() ? query["kana"] : "";
      const double speed = recorded.speedScale > 0 ? recorded.speedScale : 1.0;
      // "あいう" gives 3 * 250 = 750 ms, and "" gives the 500 ms floor; at speedScale 2 these become
      // 375 and 250 ms. A speedScale that is not positive counts as 1.
      milliseconds = static_cast<int>(std::max<int>(500, static_cast<int>(CharacterCount(text)) * 250) / speed);
    }
    response.set_content(Wav(milliseconds), "audio/wav");
  });
  // For a test in another process: what the application asked for.
  server_.Get("/__control/requests", [this](const httplib::Request&, httplib::Response& response) {
    nlohmann::json list = nlohmann::json::array();
    std::lock_guard lock(mutex_);
    for (const auto& recorded : requests_) {
      list.push_back({{"path", recorded.path},
                      {"text", recorded.text},
                      {"speaker", recorded.speaker},
                      {"speedScale", recorded.speedScale},
                      {"pitchScale", recorded.pitchScale},
                      {"intonationScale", recorded.intonationScale},
                      {"volumeScale", recorded.volumeScale}});
    }
    response.set_content(nlohmann::json{{"requests", list}}.dump(), "application/json");
  });
  // A missing or non-numeric "ms" reads as 0, which turns the delay off.
  server_.Post("/__control/delay", [this](const httplib::Request& request, httplib::Response& response) {
    Delay(std::chrono::milliseconds(std::atoi(request.get_param_value("ms").c_str())));
    response.set_content("{}", "application/json");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// `stopping_` is set under the lock so that a waiter checking its predicate cannot miss the
// wake-up.
FakeVoiceVox::~FakeVoiceVox() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

// Stays in effect for the rest of the engine's life; nothing clears it.
void FakeVoiceVox::AnswerSynthesisWith(std::string wav) {
  std::lock_guard lock(mutex_);
  synthesis_ = std::move(wav);
}

// Speakers add up; each one stays failing from then on.
void FakeVoiceVox::FailSpeaker(int speaker) {
  std::lock_guard lock(mutex_);
  failing_.insert(speaker);
}

void FakeVoiceVox::Delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

// Returns a copy, so the caller can read it while requests keep arriving.
std::vector<FakeVoiceVox::Request> FakeVoiceVox::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace zelk::fakes
