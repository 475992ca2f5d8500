#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelk::fakes {

// A stand-in for an OpenAI-compatible speech server on a loopback port, under
// "/v1". POST /v1/audio/speech answers a WAV in which every word of the input
// is a 300 ms tone (divided by the request's speed), with 400 ms of silence
// after each sentence ('.', '!' or '?') and no silence before or after;
// GET /v1/audio/voices lists "alloy" and "nova". A voice not listed is
// refused with 400 and the server's words naming it; a key, once required,
// must come as "Authorization: Bearer KEY" or the answer is 401.
class FakeSpeechServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::string authorization;
    std::string contentType;
  };

  static constexpr int kWordMs = 300;
  static constexpr int kSentencePauseMs = 400;

  FakeSpeechServer();
  ~FakeSpeechServer();

  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
  void RequireKey(std::string key);
  // Answers 404 to /audio/voices, as servers without a voice list do.
  void ListNoVoices();
  std::vector<Request> Requests();

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::string key_;
  bool listVoices_ = true;
  std::vector<Request> requests_;
};

}  // namespace zelk::fakes
