/*
 * Tests the system services: a UUID generator that produces canonical version-1 ids, a machine ID
 * that turns a machine text and an application id into a fixed 64-character value, and an event
 * emitter. The emitter hands each event to an IEventSink as a name plus a JSON array payload.
 * RecordingSink keeps those deliveries in order, so a test can compare names and payloads, or
 * compare all names sent with the kAllEvents table.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "backend/domain/ports/event_names.h"
#include "backend/infrastructure/system/system_services.h"

namespace zelk::infrastructure::system {
namespace {

TEST(UuidGeneratorTest, IdsInARowDifferAndCarryVersionOne) {
  auto generator = NewUuidGenerator();
  std::set<std::string> seen;
  // In canonical form, lower case only, the version digit is 1 and the variant digit is one of 8
  // to b.
  const std::regex canonical("^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  for (int i = 0; i < 1000; ++i) {
    auto id = generator->Generate();
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, canonical)) << *id;
    // insert returns false for an id already seen, which catches a repeat within 1000 ids in a
    // row.
    EXPECT_TRUE(seen.insert(*id).second) << "duplicate " << *id;
  }
}

TEST(MachineIdTest, IsAKeyedDigestOfTheApplicationId) {
  auto a = NewMachineIDFromText("machine-a")->Get("zelk-app");
  auto b = NewMachineIDFromText("machine-b")->Get("zelk-app");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_NE(*a, *b);
  // The same machine text and application id give the same value on every call; different machine
  // texts give different values.
  EXPECT_EQ(*a, *NewMachineIDFromText("machine-a")->Get("zelk-app"));
}

class RecordingSink : public domain::system::IEventSink {
 public:
  // Keeps each delivery in the order it arrived.
  void Deliver(const std::string& name, const std::string& data) override { events.emplace_back(name, data); }
  std::vector<std::pair<std::string, std::string>> events;
};

TEST(EventEmitterTest, EventsCarryTheirNamesAndPayloads) {
  auto sink = std::make_shared<RecordingSink>();
  auto emitter = NewEventEmitter(sink);
  ASSERT_TRUE(emitter->EmitUpdateStateSession({"abc"}));
  ASSERT_TRUE(emitter->EmitOpenApplicationSettingTab());
  emitter->EmitRenderProgress({"frames", 3, 10, 1.234, 2.96});
  ASSERT_EQ(sink->events.size(), 3u);
  EXPECT_EQ(sink->events[0], std::make_pair(std::string("updateStateSession"), std::string(R"([{"uuid":"abc"}])")));
  EXPECT_EQ(sink->events[1], std::make_pair(std::string("openApplicationSettingTab"), std::string("[]")));
  // Numbers are rounded to one decimal place: 1.234 becomes 1.2 and 2.96 becomes 3.
  EXPECT_EQ(sink->events[2].second, R"([{"stage":"frames","done":3,"total":10,"elapsed":1.2,"remaining":3}])");
}

// The emitter sends the events of the table by their names, each of them.
TEST(EventEmitterTest, SendsEachEventOfTheTable) {
  auto sink = std::make_shared<RecordingSink>();
  auto emitter = NewEventEmitter(sink);
  ASSERT_TRUE(emitter->EmitUpdateStateSession({"abc"}));
  ASSERT_TRUE(emitter->EmitUpdateStateProject());
  ASSERT_TRUE(emitter->EmitUpdateStateResources());
  ASSERT_TRUE(emitter->EmitUpdateStateProjectSetting());
  ASSERT_TRUE(emitter->EmitUpdateStateAppSettings());
  ASSERT_TRUE(emitter->EmitUpdateStateTimeline());
  ASSERT_TRUE(emitter->EmitOpenApplicationSettingTab());
  ASSERT_TRUE(emitter->EmitOpenProjectSettingTab());
  ASSERT_TRUE(emitter->EmitUpdateStateTimelineHistory());
  ASSERT_TRUE(emitter->EmitUpdateStateProjects());
  ASSERT_TRUE(emitter->EmitMenuCommand("undo"));
  emitter->EmitRenderProgress({.stage = "frames"});
  emitter->EmitRenderProgress({.stage = "frames", .purpose = domain::system::ProgressPurpose::Playback});
  emitter->EmitAiProgress({.stage = "generating"});
  // A multiset comparison means each name must be sent exactly as many times as the table lists
  // it, not merely once.
  std::multiset<std::string> sent;
  for (const auto& [name, data] : sink->events) sent.insert(name);
  std::multiset<std::string> listed;
  for (const auto& event : domain::system::kAllEvents) listed.insert(std::string(event.name));
  EXPECT_EQ(sent, listed);
}

}  // namespace
}  // namespace zelk::infrastructure::system
