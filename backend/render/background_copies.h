#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>

#include "backend/base/error.h"

namespace zelk::render {

// Makes the preview's copies of clips on a thread of its own, one after
// another in the order asked, each file once. The thread starts with the
// first request; it is stopped with the manager, abandoning a copy in
// progress.
class BackgroundCopies {
 public:
  using Make = std::function<Status(const std::string& filePath, std::stop_token stop)>;
  explicit BackgroundCopies(Make make) : make_(std::move(make)) {}
  ~BackgroundCopies() {
    if (!worker_.joinable()) return;
    worker_.request_stop();
    worker_.join();
  }
  BackgroundCopies(const BackgroundCopies&) = delete;
  BackgroundCopies& operator=(const BackgroundCopies&) = delete;

  void Request(const std::string& filePath) {
    std::lock_guard lock(mutex_);
    if (!asked_.insert(filePath).second) return;
    queue_.push_back(filePath);
    if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
    changed_.notify_all();
  }

  void WaitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

 private:
  void run(const std::stop_token& stop);

  Make make_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::string> queue_;
  std::set<std::string> asked_;
  bool busy_ = false;
  std::jthread worker_;
};

}  // namespace zelk::render
