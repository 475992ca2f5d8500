#include "backend/render/background_copies.h"

#include <chrono>
#include <cmath>

#include "backend/base/log.h"
#include "backend/base/thread_priority.h"

namespace zelk::render {

void BackgroundCopies::run(const std::stop_token& stop) {
  // A copy is worth having soon, but never at the cost of the preview,
  // playback or a rendering the user waits for.
  LowerThisThreadsPriority();
  std::unique_lock lock(mutex_);
  while (changed_.wait(lock, stop, [&] { return !queue_.empty(); })) {
    const std::string filePath = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    const auto started = std::chrono::steady_clock::now();
    const Status made = make_(filePath, stop);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (made) {
      Log(LogLevel::Info, "The preview copy of " + filePath + " is ready (" +
                              std::to_string(std::lround(seconds)) + " s)");
    } else if (!stop.stop_requested()) {
      Log(LogLevel::Warning,
          "" + filePath + " is previewed without its copy: " + made.error().Text());
    }
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
  queue_.clear();
  busy_ = false;
  changed_.notify_all();
}

}  // namespace zelk::render
