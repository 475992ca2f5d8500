/*
 * Keeps one queue per subscribed page. Deliver formats an event once and appends it to every open
 * queue, taking the hub lock and then each queue's own lock, in that order. Next drains a queue on
 * the serving side. A queue over its event or byte limit is closed and emptied. CloseAll, and any
 * Subscribe after it, mark queues closed so that their streams end.
 */
#include "shell/event_hub.h"

namespace zelk::shell {

std::optional<std::string> EventHub::Subscription::Next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [this] { return closed_ || !queue_.empty(); });
  if (!queue_.empty()) {
    std::string chunk;
    // Send what is waiting in one write.
    while (!queue_.empty() && chunk.size() < (1u << 20)) {
      chunk += queue_.front();
      queuedBytes_ -= queue_.front().size();
      queue_.pop_front();
    }
    return chunk;
  }
  // Queued events go out before the end: the empty string comes only once the queue is closed and
  // drained, the same condition Closed reports.
  if (closed_) return std::string();
  return std::nullopt;
}

bool EventHub::Subscription::Closed() {
  std::lock_guard lock(mutex_);
  return closed_ && queue_.empty();
}

void EventHub::Deliver(const std::string& name, const std::string& data) {
  std::string message = "event: " + name + "\ndata: " + data + "\n\n";
  std::lock_guard lock(mutex_);
  for (const auto& subscription : subscriptions_) {
    std::lock_guard queueLock(subscription->mutex_);
    if (subscription->closed_) continue;
    if (subscription->queue_.size() >= kMaxQueuedEvents ||
        subscription->queuedBytes_ + message.size() > kMaxQueuedBytes) {
      // This page does not read its stream: drop it.
      subscription->closed_ = true;
      subscription->queue_.clear();
      subscription->queuedBytes_ = 0;
    } else {
      subscription->queue_.push_back(message);
      subscription->queuedBytes_ += message.size();
    }
    subscription->ready_.notify_all();
  }
}

std::shared_ptr<EventHub::Subscription> EventHub::Subscribe() {
  auto subscription = std::make_shared<Subscription>();
  std::lock_guard lock(mutex_);
  if (closed_) subscription->closed_ = true;
  subscriptions_.insert(subscription);
  return subscription;
}

void EventHub::Unsubscribe(const std::shared_ptr<Subscription>& subscription) {
  std::lock_guard lock(mutex_);
  subscriptions_.erase(subscription);
}

void EventHub::CloseAll() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& subscription : subscriptions_) {
    std::lock_guard queueLock(subscription->mutex_);
    subscription->closed_ = true;
    subscription->ready_.notify_all();
  }
}

}  // namespace zelk::shell
