/*
 * Serves a fake speech API over HTTP on a loopback port for tests, and turns input text into a WAV
 * whose length follows the words and sentences. The constructor registers two handlers and binds a
 * free port. It then listens on its own thread and waits for the server to run. Both handlers
 * first pass through `record`, which logs the request and checks the key under `mutex_`;
 * `RequireKey` and `ListNoVoices` change that same guarded state at any time. `Requests` returns a
 * copy of the log, and the destructor stops the server before joining its thread.
 */
#include "tests/fakes/fake_speech_server.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "backend/base/wav.h"

namespace zelk::fakes {
namespace {

constexpr uint32_t kRate = 24000;

// A ±6000 square wave that flips every kRate/660 samples, about 36 samples, so it sounds at 330
// Hz; 300 ms gives 24000 * 300 / 1000 = 7200 samples.
void AppendTone(std::string& data, int milliseconds) {
  const uint32_t samples = kRate * static_cast<uint32_t>(milliseconds) / 1000;
  for (uint32_t i = 0; i < samples; ++i) AppendSample(data, ((i * 330 * 2 / kRate) % 2) ? 6000 : -6000);
}

void AppendSilence(std::string& data, int milliseconds) {
  const uint32_t samples = kRate * static_cast<uint32_t>(milliseconds) / 1000;
  for (uint32_t i = 0; i < samples; ++i) AppendSample(data, 0);
}

// Words as tones, sentences apart by silence.
std::string Speak(const std::string& text, double speed) {
  std::string data;
  bool inWord = false;
  bool pendingPause = false;
  // Durations shrink as speed grows: at speed 2.0 a word lasts 150 ms and a pause 200 ms.
  const auto scaled = [&](int ms) { return static_cast<int>(ms / speed); };
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (!space && !inWord) {
      // The pause goes in only when the next word starts, so a final '.' adds nothing: "Hi. Yo"
      // gives 300 ms of tone, 400 ms of silence and 300 ms of tone.
      if (pendingPause) AppendSilence(data, scaled(FakeSpeechServer::kSentencePauseMs));
      pendingPause = false;
      AppendTone(data, scaled(FakeSpeechServer::kWordMs));
    }
    // Punctuation does not end a word, so "a.b" is one tone; its pause waits for the next word
    // after white space.
    inWord = !space;
    if (c == '.' || c == '!' || c == '?') pendingPause = true;
  }
  return MonoWav(data, kRate);
}

}  // namespace

FakeSpeechServer::FakeSpeechServer() {
  const auto record = [this](const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back({.method = request.method,
                         .path = request.path,
                         .body = request.body,
                         .authorization = request.get_header_value("Authorization"),
                         .contentType = request.get_header_value("Content-Type")});
    // The request is logged even when it is refused, and an empty key accepts any header.
    return key_.empty() || request.get_header_value("Authorization") == "Bearer " + key_;
  };
  server_.Get("/v1/audio/voices", [this, record](const httplib::Request& request, httplib::Response& response) {
    if (!record(request)) {
      response.status = 401;
      return;
    }
    std::lock_guard lock(mutex_);
    // `listVoices_` is read under a second lock, taken after `record` released the first.
    if (!listVoices_) {
      response.status = 404;
      return;
    }
    response.set_content(R"({"voices":["alloy","nova"]})", "application/json");
  });
  server_.Post("/v1/audio/speech", [this, record](const httplib::Request& request, httplib::Response& response) {
    if (!record(request)) {
      response.status = 401;
      response.set_content(R"({"error":{"message":"Invalid API key"}})", "application/json");
      return;
    }
    // Parsing without exceptions yields a discarded value on bad JSON, which fails `is_object` and
    // gets 422.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("input") || !body["input"].is_string()) {
      response.status = 422;
      return;
    }
    // A missing voice reads as "" and is refused with "Voice '' not found".
    const std::string voice = body.value("voice", "");
    if (voice != "alloy" && voice != "nova") {
      response.status = 400;
      response.set_content(R"({"error":{"message":"Voice ')" + voice + R"(' not found"}})", "application/json");
      return;
    }
    // A missing or non-numeric speed counts as 1.0.
    const double speed = body.contains("speed") && body["speed"].is_number() ? body["speed"].get<double>() : 1.0;
    response.set_content(Speak(body["input"].get<std::string>(), speed), "audio/wav");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Polls for up to about 5 s so a test can call `BaseUrl` right away; if the server is still not
  // running, the constructor returns anyway.
  for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeSpeechServer::~FakeSpeechServer() {
  // `stop` ends `listen_after_bind`; without it, the join would block forever.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void FakeSpeechServer::RequireKey(std::string key) {
  std::lock_guard lock(mutex_);
  key_ = std::move(key);
}

void FakeSpeechServer::ListNoVoices() {
  std::lock_guard lock(mutex_);
  listVoices_ = false;
}

std::vector<FakeSpeechServer::Request> FakeSpeechServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace zelk::fakes
