// Eight page clients at once against one `zelk --serve` for a bounded time
// (ZELK_LOAD_SECONDS, 30 by default), with two event listeners. Afterwards
// nothing is lost or doubled, no call hung, the process did not keep growing,
// and both listeners saw the same events in the same order. Throughput and
// latency are printed as figures, not asserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "backend/base/process.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zelk_server.h"

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The VmRSS value is in kB. stol skips the leading spaces and stops at " kB". If the line is
// missing, for example when the process is gone, the result is 0.
long VmRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Five text events. Event i runs from 2i s to 2i+1.5 s, so i = 4 runs 00:00:08.000–00:00:09.500.
// The variant is in every line, so each update differs from the last.
json TextTimeline(int variant) {
  json events = json::array();
  for (int i = 0; i < 5; ++i) {
    char start[32], end[32];
    std::snprintf(start, sizeof start, "00:00:%02d.000", i * 2);
    std::snprintf(end, sizeof end, "00:00:%02d.500", i * 2 + 1);
    events.push_back({{"type", "text"},
                      {"text",
                       {{"startTime", start},
                        {"endTime", end},
                        {"text", "line " + std::to_string(i) + " of version " + std::to_string(variant)},
                        {"zIndex", i},
                        {"position", {{"anchor", {{"frame", "center"}, {"object", "center"}}},
                                      {"values", json::array({{{"x", 0.5}, {"y", 0.5}}})}}},
                        {"style", {{"fontSize", 40}, {"color", "FFFFFF"}, {"maxWidth", 0.8}}}}}});
  }
  return {{"timeline", events}};
}

// Shared by all eight client threads. Every field is changed only under `mutex`.
struct Figures {
  std::mutex mutex;
  std::vector<double> previewSeconds;
  std::vector<double> callSeconds;
  std::set<std::string> importedNames;  // answered success
  std::set<std::string> removedNames;   // answered success
  int timelineUpdates = 0;
  // Counts calls whose status was 0.
  int failedCalls = 0;                  // no answer at all: timed out or dropped
  std::vector<std::string> unexpectedErrors;
};

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

TEST(LoadTest, EightClientsMixingEveryKindOfCallLoseNothing) {
  int seconds = 30;
  // Runs at least 5 s. A non-numeric value parses as 0 and also gives 5.
  if (const char* configured = std::getenv("ZELK_LOAD_SECONDS")) seconds = std::max(5, std::atoi(configured));
  ASSERT_FALSE(FindInPath("ffmpeg").empty()) << "this test renders a video: it needs ffmpeg (scripts/install-deps.sh installs it)";
  TempFolder data;
  TempFolder media;
  ZelkServer server({{"XDG_DATA_HOME", data.Path()}, {"SESSION_ID", ""}});
  ASSERT_TRUE(server.Started());
  ASSERT_EQ(server.Call("CreateNewProject").first, 200);
  // This first update happens before any listener connects, so no listener sees its event.
  ASSERT_EQ(server.Call("UpdateTimeline", json::array({TextTimeline(0)})).first, 200);

  // Two listeners that record every event.
  std::mutex eventsMutex;
  // Shared between the second listener's thread and the checks below, guarded by eventsMutex.
  std::condition_variable eventsChanged;
  bool secondConnected = false;
  std::vector<std::string> secondListener;
  // The first listener is the one kept by the server helper, read later through server.Events().
  server.ListenEvents();
  // The second listener splits the event stream on blank lines. Blocks starting "event: " are
  // recorded, and a ": connected" comment marks the connection. Returning true keeps reading until
  // the server stops at the end.
  std::thread second([&] {
    httplib::Client client("127.0.0.1", server.Port());
    client.set_read_timeout(300, 0);
    std::string buffer;
    client.Get("/api/events", server.Auth(), [&](const char* bytes, size_t length) {
      buffer.append(bytes, length);
      size_t end;
      while ((end = buffer.find("\n\n")) != std::string::npos) {
        std::string block = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        std::lock_guard lock(eventsMutex);
        if (block.rfind("event: ", 0) == 0) secondListener.push_back(block);
        else if (block.find(": connected") != std::string::npos) secondConnected = true;
        eventsChanged.notify_all();
      }
      return true;
    });
  });
  {
    std::unique_lock lock(eventsMutex);
    // The load only starts after the second listener is connected, so both listeners can see the
    // same events from the first call on.
    ASSERT_TRUE(eventsChanged.wait_for(lock, 10s, [&] { return secondConnected; }))
        << "the second listener never connected";
  }

  Figures figures;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  // Written by whichever client first passes a third of the run, so it is atomic.
  std::atomic<long> warmRss{0};
  // Every call goes through here, so its time is recorded and a status of 0 is counted as failed.
  auto timed = [&](const std::string& method, const json& arguments, bool preview = false) {
    auto started = Clock::now();
    auto [status, body] = server.Call(method, arguments);
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    std::lock_guard lock(figures.mutex);
    (preview ? figures.previewSeconds : figures.callSeconds).push_back(elapsed);
    if (status == 0) ++figures.failedCalls;
    return std::make_pair(status, body);
  };
  auto unexpected = [&](const std::string& what, const json& body) {
    std::lock_guard lock(figures.mutex);
    figures.unexpectedErrors.push_back(what + ": " + body.dump().substr(0, 300));
  };

  // Clients 0, 1, 2 and 7 preview frames, 3 and 4 import and remove, and 5 and 6 update the
  // timeline. Each random generator is seeded by its index, so the sequence of times is the same
  // from run to run.
  auto client = [&](int index) {
    std::mt19937 random(static_cast<unsigned>(index));
    int round = 0;
    // Client 7 first renders a whole video while the others start, then joins the previews.
    if (index == 7) {
      // The one rendering, while the others work: it gives a whole video.
      const std::string video = media.Path() + "/out.mp4";
      auto [status, body] = timed("RenderVideo", json::array({video}));
      if (status != 200 || !body.contains("result")) {
        unexpected("RenderVideo", body);
      } else if (!std::filesystem::exists(video) || std::filesystem::file_size(video) == 0) {
        unexpected("RenderVideo answered success without a video", body);
      }
    }
    while (Clock::now() < deadline) {
      ++round;
      switch (index) {
        case 0: case 1: case 2: case 7: {
          char at[32];
          // A random instant in the first 10 seconds, where the timeline's events lie.
          std::snprintf(at, sizeof at, "00:00:%02d.%03d", static_cast<int>(random() % 10), static_cast<int>(random() % 1000));
          auto [status, body] = timed("RenderFrame", json::array({at}), /*preview=*/true);
          if (status != 200 || !body.contains("result")) unexpected("RenderFrame", body);
          // Every third round also reads. Odd rounds such as 3 and 9 read the timeline, even ones
          // such as 6 read the resources.
          if (round % 3 == 0) timed(round % 2 ? "GetTimeline" : "GetResources", json::array());
          break;
        }
        case 3: case 4: {
          // Unique per client and round, for example load-c3-n12-x.png.
          const std::string name = "load-c" + std::to_string(index) + "-n" + std::to_string(round) + "-x.png";
          const std::string path = media.Path() + "/" + name;
          // The red channel is the round, taken modulo 256 by the cast.
          WriteFile(path, rendering_test::SolidPng(16, 16, {static_cast<uint8_t>(round), 0, 0}));
          auto [status, body] = timed("AddResources", json::array({json::array({path})}));
          if (status != 200 || !body.contains("result")) {
            unexpected("AddResources", body);
            break;
          }
          {
            std::lock_guard lock(figures.mutex);
            figures.importedNames.insert(name);
          }
          // Every third import is removed again, by the id the answer gave it.
          if (round % 3 == 0) {
            std::string id;
            for (const auto& resource : body["result"]["resources"]) {
              // Matches "load-cI-nR-" with the trailing dash, so round 1 does not match round 12.
              if (resource.value("name", "").find("load-c" + std::to_string(index) + "-n" + std::to_string(round) + "-") !=
                  std::string::npos) {
                id = resource.value("id", "");
              }
            }
            if (id.empty()) {
              unexpected("imported resource missing from the answer", body);
              break;
            }
            auto [removedStatus, removed] = timed("RemoveResource", json::array({id}));
            if (removedStatus != 200 || !removed.contains("result")) {
              unexpected("RemoveResource", removed);
            } else {
              std::lock_guard lock(figures.mutex);
              figures.removedNames.insert(name);
            }
          }
          break;
        }
        default: {
          auto [status, body] = timed("UpdateTimeline", json::array({TextTimeline(round)}));
          if (status != 200 || body.contains("error")) {
            unexpected("UpdateTimeline", body);
          } else {
            std::lock_guard lock(figures.mutex);
            ++figures.timelineUpdates;
          }
          timed("GetProject", json::array());
          break;
        }
      }
      // Sampled once, at the first check after a third of the run: after 10 s of a 30 s run.
      if (warmRss == 0 && Clock::now() > deadline - std::chrono::seconds(seconds * 2 / 3)) {
        warmRss = VmRssKb(server.Pid());
      }
    }
  };
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) clients.emplace_back(client, i);
  for (auto& thread : clients) thread.join();
  // Read only after every client has joined, so no call is in flight.
  long finalRss = VmRssKb(server.Pid());

  EXPECT_EQ(figures.failedCalls, 0);
  // The message, and so front(), is only evaluated when the check fails, when the list is not
  // empty.
  EXPECT_TRUE(figures.unexpectedErrors.empty()) << figures.unexpectedErrors.front();

  // Every import that answered success is there exactly once, unless it was
  // removed, and then it is gone.
  auto [status, resources] = server.Call("GetResources");
  ASSERT_EQ(status, 200);
  std::map<std::string, int> seen;
  for (const auto& resource : resources["result"]["resources"]) {
    std::string name = resource.value("name", "");
    for (const auto& imported : figures.importedNames) {
      // Dropping the last 5 characters turns load-c3-n12-x.png into load-c3-n12-, matched as a
      // substring of the stored name.
      if (name.find(imported.substr(0, imported.size() - 5)) != std::string::npos) ++seen[imported];
    }
  }
  for (const auto& name : figures.importedNames) {
    // A resource imported twice shows up as 2 and fails here, as does a removed one that is still
    // present.
    int expected = figures.removedNames.count(name) ? 0 : 1;
    EXPECT_EQ(seen[name], expected) << name;
  }

  // Both listeners saw the same events in the same order, one timeline event
  // per timeline update.
  {
    std::unique_lock lock(eventsMutex);
    // Waits up to 5 s for the second listener to catch up with the first. The outcome is checked
    // by the size comparison below.
    eventsChanged.wait_for(lock, 5s, [&] {
      const auto seen = server.Events();
      return !seen.empty() && secondListener.size() >= seen.size();
    });
  }
  auto events = server.Events();
  std::vector<std::string> first;
  int timelineEvents = 0;
  for (const auto& event : events) {
    // Rebuilds each of the first listener's events in the second listener's "event: …\ndata: …"
    // form.
    first.push_back("event: " + event.name + "\ndata: " + event.data.dump());
    timelineEvents += event.name == "updateStateTimeline";
  }
  EXPECT_EQ(timelineEvents, figures.timelineUpdates);  // the first update came before the listeners
  // Stopping the server ends the second listener's stream, which lets its thread be joined.
  EXPECT_EQ(server.Stop(), 0);
  second.join();
  {
    std::lock_guard lock(eventsMutex);
    ASSERT_EQ(secondListener.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
      // The listeners parse differently; compare names and payloads.
      auto split = secondListener[i].find("\ndata: ");
      // Parsing without exceptions means bad data fails the comparison instead of throwing.
      // Dumping it again makes the formatting match the first listener's.
      json data = json::parse(secondListener[i].substr(split + 7), nullptr, false);
      EXPECT_EQ(secondListener[i].substr(0, split) + "\ndata: " + data.dump(), first[i]) << "event " << i;
    }
  }

  // Memory after the first third against the end: a leak per call grows it
  // by the thousands of calls made since.
  EXPECT_LT(finalRss, warmRss.load() * 2 + 256 * 1024) << "VmRSS " << warmRss << " kB -> " << finalRss << " kB";

  // As a double, so the rate below is not rounded down to a whole number.
  const double previews = static_cast<double>(figures.previewSeconds.size());
  // Printed only, never asserted: run length, preview rate, median and p99 latencies, the counts,
  // and memory from the warm sample to the end.
  std::printf("load: %d s, %zu previews (%.1f/s), preview median %.1f ms, p99 %.1f ms; %zu other calls, median %.1f ms,"
              " p99 %.1f ms; %zu imports, %zu removals, %d timeline updates; VmRSS %ld kB -> %ld kB\n",
              seconds, figures.previewSeconds.size(), previews / seconds, 1000 * Percentile(figures.previewSeconds, 0.5),
              1000 * Percentile(figures.previewSeconds, 0.99), figures.callSeconds.size(),
              1000 * Percentile(figures.callSeconds, 0.5), 1000 * Percentile(figures.callSeconds, 0.99),
              figures.importedNames.size(), figures.removedNames.size(), figures.timelineUpdates, warmRss.load(), finalRss);
}

}  // namespace
}  // namespace zelk::testing
