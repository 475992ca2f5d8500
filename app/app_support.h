#pragma once

// What the application object's files share.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "backend/base/error.h"
#include "backend/base/log.h"
#include "shell/shell_context.h"

namespace zelk {

inline std::string ErrText(const Error& error) { return error.Text(); }

inline std::shared_ptr<shell::ShellContext> ContextOf(
    std::mutex& mutex, const std::shared_ptr<shell::ShellContext>& ctx) {
  std::lock_guard lock(mutex);
  return ctx;
}

// Marks a long job as running for as long as it lives.
class Running {
 public:
  explicit Running(std::atomic<int>& count) : count_(count) { ++count_; }
  ~Running() { --count_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  std::atomic<int>& count_;
};

template <class T>
Result<T> Logged(Result<T> result, const char* failure) {
  if (!result) Log(LogLevel::Error, std::string(failure) + ": " + result.error().Text());
  return result;
}

}  // namespace zelk
