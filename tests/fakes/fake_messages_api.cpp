/*
 * Serves scripted model answers over HTTP on loopback in the Messages and chat-completions
 * dialects. The constructor registers routes, binds a port and runs the server loop on its own
 * thread. Each POST goes through answer, which records the request, checks its content parts, then
 * takes the next queued answer, else the answerer's, else a 500, and renders it in that dialect.
 * The queue, the records, the answerer and the refusal flag are shared between test and server
 * threads and touched only under mutex_.
 */
#include "tests/fakes/fake_messages_api.h"

#include <nlohmann/json.hpp>

namespace zelk::fakes {

// The events come in a fixed order: message_start, content_block_start, ping, the deltas,
// content_block_stop, an optional message_delta, then message_stop.
std::string FakeMessagesApi::StreamFor(const std::string& text, const std::string& stopReason) {
  using nlohmann::json;
  std::string out;
  const auto event = [&](const std::string& name, const json& data) {
    out += "event: " + name + "\ndata: " + data.dump() + "\n\n";
  };
  // Tokens as the real service counts them, in round figures: 100 read, one
  // written for every four bytes of the answer (and one more).
  const int64_t written = static_cast<int64_t>(text.size() / 4 + 1);
  event("message_start", {{"type", "message_start"},
                          {"message",
                           {{"id", "msg_fake"},
                            {"role", "assistant"},
                            {"content", json::array()},
                            {"usage", {{"input_tokens", 100}, {"output_tokens", 1}}}}}});
  event("content_block_start",
        {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}});
  event("ping", {{"type", "ping"}});
  // Deltas of a few bytes each, never splitting a character.
  size_t position = 0;
  while (position < text.size()) {
    // A delta is 23 bytes, grown while the next byte is a UTF-8 continuation byte (top bits 10); a
    // 30-byte ASCII text gives deltas of 23 and 7 bytes, and an empty text gives none.
    size_t length = std::min<size_t>(23, text.size() - position);
    while (position + length < text.size() && (static_cast<unsigned char>(text[position + length]) & 0xC0) == 0x80) {
      ++length;
    }
    event("content_block_delta", {{"type", "content_block_delta"},
                                  {"index", 0},
                                  {"delta", {{"type", "text_delta"}, {"text", text.substr(position, length)}}}});
    position += length;
  }
  event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
  // An empty stopReason sends no stop reason and no final token count, yet message_stop still
  // closes the stream.
  if (!stopReason.empty()) {
    event("message_delta", {{"type", "message_delta"},
                            {"delta", {{"stop_reason", stopReason}}},
                            {"usage", {{"output_tokens", written}}}});
  }
  event("message_stop", {{"type", "message_stop"}});
  return out;
}

// Bare "data:" lines with no event names: a role chunk, content chunks of up to 19 bytes split as
// in StreamFor, an optional finish chunk, a usage chunk and [DONE].
std::string FakeMessagesApi::ChatStreamFor(const std::string& text, const std::string& stopReason) {
  using nlohmann::json;
  std::string out;
  const auto chunk = [&](const json& delta, const json& finish) {
    json data = {{"id", "chatcmpl-fake"},
                 {"object", "chat.completion.chunk"},
                 {"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}};
    out += "data: " + data.dump() + "\n\n";
  };
  chunk({{"role", "assistant"}, {"content", ""}}, nullptr);
  size_t position = 0;
  while (position < text.size()) {
    size_t length = std::min<size_t>(19, text.size() - position);
    while (position + length < text.size() && (static_cast<unsigned char>(text[position + length]) & 0xC0) == 0x80) {
      ++length;
    }
    chunk({{"content", text.substr(position, length)}}, nullptr);
    position += length;
  }
  if (!stopReason.empty()) {
    // Stop reasons other than max_tokens and end_turn pass through unchanged; an empty one sends
    // no finish chunk, while usage and [DONE] still follow.
    chunk(json::object(), stopReason == "max_tokens" ? "length" : stopReason == "end_turn" ? "stop" : stopReason);
  }
  // Same rounding as StreamFor: a 10-byte answer gives 3 completion tokens and a total of 103.
  const int64_t written = static_cast<int64_t>(text.size() / 4 + 1);
  out += "data: " +
         json{{"id", "chatcmpl-fake"},
              {"object", "chat.completion.chunk"},
              {"choices", json::array()},
              {"usage", {{"prompt_tokens", 100}, {"completion_tokens", written}, {"total_tokens", 100 + written}}}}
             .dump() +
         "\n\n";
  out += "data: [DONE]\n\n";
  return out;
}

namespace {

// Whether every content part of the request is one the dialect knows, with
// its pictures as the real services take them (a PNG, JPEG, GIF or WebP in
// base64; a data URI for chat completions); `pictures` counts them.
bool WellFormedParts(const std::string& body, bool messagesApi, int& pictures) {
  using nlohmann::json;
  // A body that is not JSON, or has no messages array, counts as well formed and so reaches the
  // scripted answers; with exceptions off, bad JSON yields a discarded value instead of throwing.
  const json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("messages") || !parsed["messages"].is_array()) return true;
  // Only non-emptiness and the alphabet are checked, not length or padding position, so "A=B"
  // passes.
  const auto base64 = [](const json& data) {
    return data.is_string() && !data.get<std::string>().empty() &&
           data.get<std::string>().find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") == std::string::npos;
  };
  for (const json& message : parsed["messages"]) {
    if (!message.contains("content") || !message["content"].is_array()) continue;
    for (const json& part : message["content"]) {
      // A part without a type reads as "" and is rejected below, as is a type from the other
      // dialect, such as image in a chat-completions request.
      const std::string type = part.value("type", "");
      if (type == "text") {
        if (!part.contains("text") || !part["text"].is_string()) return false;
      } else if (messagesApi && type == "image") {
        const json source = part.value("source", json::object());
        const std::string media = source.value("media_type", "");
        if (source.value("type", "") != "base64" || !source.contains("data") || !base64(source["data"]) ||
            (media != "image/png" && media != "image/jpeg" && media != "image/gif" && media != "image/webp")) {
          return false;
        }
        ++pictures;
      } else if (!messagesApi && type == "image_url") {
        const std::string url = part.value("image_url", json::object()).value("url", "");
        const size_t comma = url.find(";base64,");
        // Skipping the eight characters of ";base64," makes "data:image/png;base64,AAAA" check
        // "AAAA"; the subtype is not matched against a list, unlike media_type above.
        if (!url.starts_with("data:image/") || comma == std::string::npos || !base64(json(url.substr(comma + 8)))) {
          return false;
        }
        ++pictures;
      } else {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void FakeMessagesApi::RefuseImages(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseImages_ = refuse;
}

// The lock covers recording, checking and choosing, and is released before the delay and
// rendering, so a delayed answer does not hold up other requests or Push.
void FakeMessagesApi::answer(Dialect dialect, const httplib::Request& request, httplib::Response& response) {
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    // Each request is recorded before it is checked, so refused ones also show in Requests and
    // /__control/requests.
    requests_.push_back({request.body, request.get_header_value("x-api-key"),
                         request.get_header_value("anthropic-version"), request.get_header_value("Content-Type"),
                         request.get_header_value("Authorization"), request.path});
    int pictures = 0;
    const bool wellFormed = WellFormedParts(request.body, dialect == Dialect::Messages, pictures);
    // A malformed part reports its own reason even when images are refused, and a refused request
    // consumes no queued answer.
    if (!wellFormed || (refuseImages_ && pictures > 0)) {
      // Refused before any scripted answer is used, as the real services do.
      response.status = 400;
      const std::string reason = wellFormed ? "this model does not accept image input" : "malformed content part";
      response.set_content(dialect == Dialect::Messages
                               ? nlohmann::json{{"type", "error"},
                                                {"error", {{"type", "invalid_request_error"}, {"message", reason}}}}
                                     .dump()
                               : nlohmann::json{{"error", {{"message", reason}, {"type", "invalid_request_error"}}}}
                                     .dump(),
                           "application/json");
      return;
    }
    // Queued answers come first; the answerer is asked only when the queue is empty.
    if (answers_.empty() && answerer_) {
      // The answerer runs with mutex_ held, so it must not call members that lock it again, which
      // a std::mutex does not allow.
      answer = answerer_(requests_.back());
    } else if (answers_.empty()) {
      answer.kind = Answer::Kind::Status;
      answer.status = 500;
      answer.body = dialect == Dialect::Messages
                        ? R"({"type":"error","error":{"type":"api_error","message":"no scripted answer"}})"
                        : R"({"error":{"message":"no scripted answer","type":"server_error"}})";
    } else {
      answer = answers_.front();
      answers_.pop_front();
    }
  }
  if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
  switch (answer.kind) {
    case Answer::Kind::Stream:
      response.set_content(dialect == Dialect::Messages ? StreamFor(answer.text, answer.stopReason)
                                                        : ChatStreamFor(answer.text, answer.stopReason),
                           "text/event-stream");
      break;
    case Answer::Kind::Status:
      response.status = answer.status;
      response.set_content(answer.body, "application/json");
      break;
    // The body goes out verbatim with the status untouched, for streams the Stream kind cannot
    // build.
    case Answer::Kind::Raw:
      response.set_content(answer.body, "text/event-stream");
      break;
  }
}

FakeMessagesApi::FakeMessagesApi() {
  server_.Post("/v1/messages", [this](const httplib::Request& request, httplib::Response& response) {
    answer(Dialect::Messages, request, response);
  });
  server_.Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
    answer(Dialect::ChatCompletions, request, response);
  });
  // The models on offer, as both dialects list them.
  const auto models = [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"data":[{"id":"claude-fake-large","type":"model"},{"id":"claude-fake-small","type":"model"}]})",
                         "application/json");
  };
  server_.Get("/v1/models", models);
  AddControlRoutes();
  port_ = server_.bind_to_any_port("127.0.0.1");
  // The wait after this gives up after 5000 tries of 1 ms, about five seconds.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Stopping before the loop runs would be lost; wait until it does.
  for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeMessagesApi::~FakeMessagesApi() {
  // listen_after_bind returns only after stop, so joining first would wait forever.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void FakeMessagesApi::AnswerWith(std::function<Answer(const Request&)> answerer) {
  std::lock_guard lock(mutex_);
  answerer_ = std::move(answerer);
}

void FakeMessagesApi::Push(Answer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

void FakeMessagesApi::PushText(const std::string& text, const std::string& stopReason) {
  Push(Answer{.kind = Answer::Kind::Stream, .text = text, .stopReason = stopReason});
}

// Routes for a test in another process: it scripts answers and reads back
// what the application sent, since it cannot call Push or Requests.
void FakeMessagesApi::AddControlRoutes() {
  using nlohmann::json;
  // Every item is parsed before any is queued, so one bad item answers 400 and queues none.
  server_.Post("/__control/answers", [this](const httplib::Request& request, httplib::Response& response) {
    auto answers = json::parse(request.body, nullptr, false);
    if (!answers.is_array()) {
      response.status = 400;
      response.set_content(R"({"error":"expected a JSON array of answers"})", "application/json");
      return;
    }
    std::vector<Answer> parsed;
    for (const auto& item : answers) {
      Answer answer;
      if (item.is_string()) {
        // A bare string keeps the default stopReason end_turn, like an object without stopReason;
        // only an object can pass "" to send none.
        answer.text = item.get<std::string>();
      } else if (item.is_object() && item.contains("text") && item["text"].is_string()) {
        answer.text = item["text"].get<std::string>();
        answer.stopReason = item.value("stopReason", std::string("end_turn"));
      } else if (item.is_object() && item.contains("status") && item["status"].is_number_integer()) {
        answer.kind = Answer::Kind::Status;
        answer.status = item["status"].get<int>();
        answer.body = item.value("body", std::string());
      } else {
        response.status = 400;
        response.set_content(R"({"error":"an answer is a text, {text, stopReason} or {status, body}"})",
                             "application/json");
        return;
      }
      // delayMs counts for any object item and is ignored unless an integer: ["hi",
      // {"status":503,"delayMs":200}] queues an immediate stream, then a 503 after 200 ms.
      if (item.is_object() && item.contains("delayMs") && item["delayMs"].is_number_integer()) {
        answer.delay = std::chrono::milliseconds(item["delayMs"].get<int>());
      }
      parsed.push_back(std::move(answer));
    }
    std::lock_guard lock(mutex_);
    for (auto& answer : parsed) answers_.push_back(std::move(answer));
    response.set_content(json{{"queued", answers_.size()}}.dump(), "application/json");
  });
  server_.Post("/__control/refuse-images", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    // Any value but "false", including a missing on parameter, turns refusal on.
    refuseImages_ = request.get_param_value("on") != "false";
    response.set_content("{}", "application/json");
  });
  server_.Post("/__control/reset", [this](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    // The answerer set through AnswerWith survives a reset.
    answers_.clear();
    requests_.clear();
    refuseImages_ = false;
    response.set_content("{}", "application/json");
  });
  server_.Get("/__control/requests", [this](const httplib::Request&, httplib::Response& response) {
    json list = json::array();
    std::lock_guard lock(mutex_);
    for (const auto& recorded : requests_) {
      list.push_back({{"body", json::parse(recorded.body, nullptr, false)},
                      {"apiKey", recorded.apiKey},
                      {"version", recorded.version},
                      {"contentType", recorded.contentType},
                      {"authorization", recorded.authorization},
                      {"path", recorded.path}});
    }
    response.set_content(json{{"requests", list}, {"pendingAnswers", answers_.size()}}.dump(),
                         "application/json");
  });
}

// A copy taken under the lock, unchanged by later requests.
std::vector<FakeMessagesApi::Request> FakeMessagesApi::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace zelk::fakes
