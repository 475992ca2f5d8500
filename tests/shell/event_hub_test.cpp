// The events hub under a page that stops reading.
#include "shell/event_hub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace zelk::shell {
namespace {

using namespace std::chrono_literals;

// Reads every chunk waiting on a subscription, split into event blocks.
std::vector<std::string> Drain(EventHub::Subscription& subscription) {
  // Next(0ms) gives nothing when no chunk is waiting, which ends the loop, and an empty chunk
  // marks the closed stream; each event ends with a blank line.
  std::vector<std::string> blocks;
  while (auto chunk = subscription.Next(0ms)) {
    if (chunk->empty()) break;
    size_t start = 0, end;
    while ((end = chunk->find("\n\n", start)) != std::string::npos) {
      blocks.push_back(chunk->substr(start, end - start));
      start = end + 2;
    }
  }
  return blocks;
}

// Sending kMaxQueuedEvents + 500 events overruns a page that never reads. The reading page is
// drained after every 1000 deliveries and once more at the end.
TEST(EventHubTest, APageThatStopsReadingIsDroppedWhileAReadingPageGetsEveryEventInOrder) {
  EventHub hub;
  auto stalled = hub.Subscribe();
  auto reading = hub.Subscribe();
  std::vector<std::string> received;
  const size_t total = EventHub::kMaxQueuedEvents + 500;
  auto started = std::chrono::steady_clock::now();
  for (size_t i = 0; i < total; ++i) {
    hub.Deliver("updateStateTimeline", "[" + std::to_string(i) + "]");
    if (i % 1000 == 999) {
      for (auto& block : Drain(*reading)) received.push_back(std::move(block));
    }
  }
  for (auto& block : Drain(*reading)) received.push_back(std::move(block));
  // Delivery only queues: it never waited for the stalled page.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);

  ASSERT_EQ(received.size(), total);
  for (size_t i = 0; i < total; ++i) {
    // Each block is an event line and a data line, the framing of server-sent events, and the
    // indices show that no event was lost or reordered.
    ASSERT_EQ(received[i], "event: updateStateTimeline\ndata: [" + std::to_string(i) + "]") << i;
  }
  // The stalled page's queue was let go rather than grown without bound, and
  // its stream ends.
  EXPECT_TRUE(stalled->Closed());
  // After its queue is dropped, the stalled page gets one empty chunk, the same end marker the
  // readers look for.
  auto end = stalled->Next(0ms);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, "");
}

// Two senders deliver at once while four readers wait up to 100 ms for each chunk. Every page must
// get all 4000 events in the same interleaving as page 0.
TEST(EventHubTest, PagesReadingFromManyThreadsWhileEventsArriveSeeTheSameOrder) {
  EventHub hub;
  constexpr int kPages = 4;
  constexpr int kEvents = 2000;
  std::vector<std::shared_ptr<EventHub::Subscription>> pages;
  for (int i = 0; i < kPages; ++i) pages.push_back(hub.Subscribe());
  std::vector<std::vector<std::string>> seen(kPages);
  std::vector<std::thread> readers;
  for (int page = 0; page < kPages; ++page) {
    readers.emplace_back([&, page] {
      // Holds a partial block until its closing blank line arrives in a later chunk.
      std::string buffer;
      while (true) {
        auto chunk = pages[page]->Next(100ms);
        if (!chunk) continue;
        if (chunk->empty()) break;
        buffer += *chunk;
        size_t end;
        while ((end = buffer.find("\n\n")) != std::string::npos) {
          seen[page].push_back(buffer.substr(0, end));
          buffer.erase(0, end + 2);
        }
      }
    });
  }
  std::vector<std::thread> senders;
  for (int sender = 0; sender < 2; ++sender) {
    senders.emplace_back([&, sender] {
      for (int i = 0; i < kEvents; ++i) hub.Deliver("e" + std::to_string(sender), "[" + std::to_string(i) + "]");
    });
  }
  for (auto& thread : senders) thread.join();
  // Closing only after both senders have finished lets every reader see all events before its
  // empty end chunk. The readers are joined afterwards, since they stop only on that chunk.
  hub.CloseAll();
  for (auto& thread : readers) thread.join();
  for (int page = 0; page < kPages; ++page) {
    ASSERT_EQ(seen[page].size(), 2u * kEvents) << page;
    EXPECT_EQ(seen[page], seen[0]) << page;
  }
}

}  // namespace
}  // namespace zelk::shell
