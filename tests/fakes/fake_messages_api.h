#pragma once

#include <httplib.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelk::fakes {

// A stand-in for the Messages API on a loopback port. It answers each
// POST /v1/messages with the next scripted answer and records the requests.
class FakeMessagesApi {
 public:
  struct Answer {
    enum class Kind { Stream, Status, Raw } kind = Kind::Stream;
    std::string text;                     // Stream: the answer's text, sent in several deltas
    std::string stopReason = "end_turn";  // Stream: "" sends no message_delta
    int status = 200;                     // Status: the status with `body`
    std::string body;                     // Status and Raw: the body as sent
    std::chrono::milliseconds delay{0};   // waited before answering
  };
  struct Request {
    std::string body;
    std::string apiKey;
    std::string version;
    std::string contentType;
  };

  FakeMessagesApi();
  ~FakeMessagesApi();

  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void Push(Answer answer);
  void PushText(const std::string& text, const std::string& stopReason = "end_turn");
  std::vector<Request> Requests();

  // The stream the fake sends for a text: a ping and the text split in deltas.
  static std::string StreamFor(const std::string& text, const std::string& stopReason);

 private:
  // POST /__control/answers (a JSON list: a text, {text, stopReason} or
  // {status, body} each, optionally with delayMs), POST /__control/reset, GET /__control/requests.
  void AddControlRoutes();

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<Request> requests_;
};

}  // namespace zelk::fakes
