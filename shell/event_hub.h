#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "backend/domain/ports/event_sink.h"

namespace zelk::shell {

// Fans events out to every connected page, in emission order. Delivery only
// queues: it never waits for a page. A page that stops reading and lets its
// queue overflow is disconnected rather than allowed to hold memory.
class EventHub final : public domain::system::IEventSink {
 public:
  // One connected page's queue of formatted Server-Sent Events.
  class Subscription {
   public:
    // The next chunk to send, or nothing when `wait` passed without an event
    // (time for a keep-alive comment). Ends (returns an empty string) once the
    // hub is closed or this page was dropped.
    std::optional<std::string> Next(std::chrono::milliseconds wait);
    bool Closed();

   private:
    friend class EventHub;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;
    size_t queuedBytes_ = 0;
    bool closed_ = false;
  };

  static constexpr size_t kMaxQueuedEvents = 10000;
  static constexpr size_t kMaxQueuedBytes = 64u << 20;

  void Deliver(const std::string& name, const std::string& data) override;

  std::shared_ptr<Subscription> Subscribe();
  void Unsubscribe(const std::shared_ptr<Subscription>& subscription);
  // Ends every stream (at shutdown).
  void CloseAll();

 private:
  std::mutex mutex_;
  std::set<std::shared_ptr<Subscription>> subscriptions_;
  bool closed_ = false;
};

}  // namespace zelk::shell
