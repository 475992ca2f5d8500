#pragma once

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zelk::testing {

// A real `zelk --serve` process with its own environment, and a small client
// for its bridge: calls, raw requests and the events stream.
class ZelkServer {
 public:
  struct Event {
    std::string name;
    nlohmann::json data;
  };

  explicit ZelkServer(std::map<std::string, std::string> environment) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      for (const auto& [name, value] : environment) {
        if (value.empty()) ::unsetenv(name.c_str());
        else ::setenv(name.c_str(), value.c_str(), 1);
      }
      std::string binary = std::string(ZELK_BINARY_DIR) + "/zelk";
      ::execl(binary.c_str(), "zelk", "--serve", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    stdout_ = ::fdopen(out[0], "r");
    char line[512];
    if (stdout_ && std::fgets(line, sizeof line, stdout_)) {
      std::string text(line);
      const std::string prefix = "zelk: serving on http://127.0.0.1:";
      if (text.rfind(prefix, 0) == 0) {
        port_ = std::stoi(text.substr(prefix.size()));
        token_ = text.substr(text.find("token=") + 6);
        while (!token_.empty() && (token_.back() == '\n' || token_.back() == '\r')) token_.pop_back();
      }
    }
    // Keep reading what the process prints: a pipe nobody reads fills up,
    // and the process would then block on its next line of output.
    if (stdout_) {
      drain_ = std::thread([this] {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, stdout_)) {
        }
      });
    }
  }

  ~ZelkServer() {
    Stop();
    if (stdout_) std::fclose(stdout_);
  }

  // Stops the process and answers its exit status.
  int Stop() {
    stopping_ = true;
    int code = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The stream and the output end with the process.
    if (reader_.joinable()) reader_.join();
    if (drain_.joinable()) drain_.join();
    return code;
  }

  bool Started() const { return port_ > 0; }
  pid_t Pid() const { return pid_; }
  // The server's resident memory now (VmRSS), in kilobytes.
  long ResidentKilobytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
  }
  int Port() const { return port_; }
  const std::string& Token() const { return token_; }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(120, 0);
    return client;
  }

  httplib::Headers Auth() const { return {{"Authorization", "Bearer " + token_}}; }

  // POST /api/call/<method>; answers status and parsed body.
  std::pair<int, nlohmann::json> Call(const std::string& method, const nlohmann::json& arguments = nlohmann::json::array()) {
    auto client = Client();
    auto response = client.Post(("/api/call/" + method).c_str(), Auth(), arguments.dump(), "application/json");
    if (!response) return {0, nullptr};
    nlohmann::json body = nlohmann::json::parse(response->body, nullptr, false);
    return {response->status, body};
  }

  // Starts reading the events stream; `onEvent` runs on the reader thread.
  void ListenEvents(std::function<void(const Event&)> onEvent = nullptr) {
    onEvent_ = std::move(onEvent);
    reader_ = std::thread([this] {
      httplib::Client client("127.0.0.1", port_);
      client.set_read_timeout(300, 0);
      std::string buffer;
      client.Get("/api/events", Auth(), [&](const char* data, size_t length) {
        buffer.append(data, length);
        size_t end;
        while ((end = buffer.find("\n\n")) != std::string::npos) {
          std::string block = buffer.substr(0, end);
          buffer.erase(0, end + 2);
          Event event;
          size_t line_start = 0;
          while (line_start < block.size()) {
            size_t line_end = block.find('\n', line_start);
            if (line_end == std::string::npos) line_end = block.size();
            std::string line = block.substr(line_start, line_end - line_start);
            if (line.rfind("event: ", 0) == 0) event.name = line.substr(7);
            if (line.rfind("data: ", 0) == 0) event.data = nlohmann::json::parse(line.substr(6), nullptr, false);
            line_start = line_end + 1;
          }
          if (event.name.empty()) {
            if (block.find(": connected") != std::string::npos) {
              std::lock_guard lock(mutex_);
              connected_ = true;
              changed_.notify_all();
            }
            continue;
          }
          if (onEvent_) onEvent_(event);
          std::lock_guard lock(mutex_);
          events_.push_back(event);
          changed_.notify_all();
        }
        return !stopping_;
      });
    });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return connected_; });
  }

  // Waits until `done` holds for the events so far (or the time passed) and
  // returns them.
  std::vector<Event> WaitForEvents(const std::function<bool(const std::vector<Event>&)>& done,
                                   std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return done(events_); });
    return events_;
  }

  // Waits until at least `count` events arrived (or the time passed).
  std::vector<Event> WaitForEvents(size_t count, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    return WaitForEvents([count](const std::vector<Event>& events) { return events.size() >= count; }, wait);
  }

  // Waits until an event of this name arrived (or the time passed).
  std::vector<Event> WaitForEvent(const std::string& name, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    return WaitForEvents(
        [&name](const std::vector<Event>& events) {
          return std::any_of(events.begin(), events.end(), [&](const Event& event) { return event.name == name; });
        },
        wait);
  }

  std::vector<Event> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  pid_t pid_ = -1;
  FILE* stdout_ = nullptr;
  int port_ = 0;
  std::string token_;
  std::thread reader_;
  std::thread drain_;
  std::function<void(const Event&)> onEvent_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  bool connected_ = false;
  std::atomic<bool> stopping_{false};
};

}  // namespace zelk::testing
