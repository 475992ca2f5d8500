#pragma once

#include <httplib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelk::fakes {

// A stand-in for the language model's server on a loopback port, in both
// dialects zelk speaks: Anthropic's Messages API (POST /v1/messages) and an
// OpenAI-compatible chat-completions server (POST /v1/chat/completions, so
// its address is BaseUrl() + "/v1"). Each request takes the next scripted
// answer, sent in the request's own dialect; the requests are recorded.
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
    std::string apiKey;         // x-api-key (Messages API)
    std::string version;
    std::string contentType;
    std::string authorization;  // Authorization (chat completions)
    std::string path;
  };

  FakeMessagesApi();
  ~FakeMessagesApi();

  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void Push(Answer answer);
  void PushText(const std::string& text, const std::string& stopReason = "end_turn");
  // Answers the requests that find no scripted answer with what `answerer`
  // makes of them (called under the fake's lock), for answers that depend on
  // what the program under test made first, such as the ids of its resources.
  void AnswerWith(std::function<Answer(const Request&)> answerer);
  std::vector<Request> Requests();
  // Refuses requests that carry pictures (400), as a model without image input.
  void RefuseImages(bool refuse);

  // The stream the fake sends for a text: a ping and the text split in deltas.
  static std::string StreamFor(const std::string& text, const std::string& stopReason);
  // The same answer as a chat-completions stream ("end_turn" becomes the
  // finish reason "stop", "max_tokens" "length"), ending with [DONE].
  static std::string ChatStreamFor(const std::string& text, const std::string& stopReason);

 private:
  // POST /__control/answers (a JSON list: a text, {text, stopReason} or
  // {status, body} each, optionally with delayMs), POST /__control/reset, GET /__control/requests.
  void AddControlRoutes();
  enum class Dialect { Messages, ChatCompletions };
  void answer(Dialect dialect, const httplib::Request& request, httplib::Response& response);
  // Set through /__control/refuse-images: requests with pictures are refused
  // with 400 as by a model without image input.
  bool refuseImages_ = false;

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::deque<Answer> answers_;
  std::function<Answer(const Request&)> answerer_;
  std::vector<Request> requests_;
};

}  // namespace zelk::fakes
