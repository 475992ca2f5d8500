#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/fakes/fake_messages_api.h"
#include "tests/fakes/fake_voicevox.h"
#include "tests/support/session_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zelk_server.h"
#include "tests/support/timeline_fixtures.h"

namespace zelk {
namespace {

using nlohmann::json;
using namespace zelk::testing;

// One generation through the bound methods with both stand-in services: the
// model first answers an invalid timeline, then a valid one with two speech
// events and a picture; the engine voices both; the re-timing edit applies.
TEST(AiJourneyTest, GenerateVoiceAndReTimeThroughTheBridge) {
  fakes::FakeMessagesApi model;
  fakes::FakeVoiceVox engine;
  TempFolder data;
  ZelkServer server({{"XDG_DATA_HOME", data.Path()}, {"SESSION_ID", ""}, {"ANTHROPIC_BASE_URL", model.BaseUrl()}});
  ASSERT_TRUE(server.Started());
  ASSERT_EQ(server.Call("InitializeApplication").first, 200);
  auto settings = server.Call("GetAppSettings").second["result"];
  settings["claude"]["apiKey"] = "sk-journey-secret";
  settings["voicevox"]["host"] = "127.0.0.1";
  settings["voicevox"]["port"] = engine.Port();
  ASSERT_EQ(server.Call("UpdateAppSettings", json::array({settings})).second, json({{"result", nullptr}}));
  ASSERT_EQ(server.Call("CreateNewProject").second, json({{"result", nullptr}}));
  WriteFile(data / "picture.png", PngHeader(64, 48));
  auto added = server.Call("AddResources", json::array({json::array({data / "picture.png"})})).second;
  ASSERT_TRUE(added.contains("result")) << added.dump();
  std::string pictureId = added["result"]["resources"][0]["id"];

  json invalid = json::array({ImageEventJson(pictureId), SpeechEventJson("こんにちは", "A")});
  invalid[1]["text2speech"].erase("speaker");
  model.PushText(Fenced("json", TimelineJson(invalid)));
  model.PushText(Fenced("json", TimelineJson(json::array({ImageEventJson(pictureId), SpeechEventJson("こんにちは", "A"),
                                                           SpeechEventJson("また明日", "B", "00:00:02.0", "00:00:04.0")}))));
  model.PushText(Fenced("json-patch", R"([
    {"op":"replace","path":"/timeline/2/text2speech/audio/startTime","value":"00:00:01.250"},
    {"op":"replace","path":"/timeline/2/text2speech/audio/endTime","value":"00:00:02.250"}])"));

  server.ListenEvents();
  auto generated = server.Call("GenerateTimeline", json::array({"a short greeting"})).second;
  // Three answers (a refused timeline, the timeline, the re-timing) of 100
  // tokens read each; the first request of the project is its whole total.
  ASSERT_EQ(generated["result"]["usage"]["input"], 300) << generated.dump();
  EXPECT_GT(generated["result"]["usage"]["output"].get<int>(), 3);
  EXPECT_EQ(generated["result"]["usageTotal"], generated["result"]["usage"]);
  const json used = generated["result"]["usage"];
  generated["result"].erase("usage");
  generated["result"].erase("usageTotal");
  ASSERT_EQ(generated, json({{"result",
                              {{"speechLines", 2}, {"voiced", 2}, {"voicingDisabled", false}, {"voicingError", ""},
                               {"adjustmentError", ""}}}}))
      << generated.dump();
  EXPECT_EQ(server.Call("GetProject").second["result"]["tokens"], used) << "the project keeps its running total";

  auto resources = server.Call("GetResources").second["result"]["resources"];
  ASSERT_EQ(resources.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(resources[i]["type"], "audio");
    EXPECT_GT(resources[i]["audio"]["meta"]["duration"].get<int>(), 400);
  }
  auto timeline = server.Call("GetTimeline").second["result"]["timeline"];
  EXPECT_EQ(timeline[1]["text2speech"]["audio"]["resourceId"], resources[1]["id"]);
  EXPECT_EQ(timeline[2]["text2speech"]["audio"]["startTime"], "00:00:01.250");
  EXPECT_EQ(timeline[2]["text2speech"]["startTime"], "00:00:02.0");
  EXPECT_EQ(model.Requests().size(), 3u);
  EXPECT_EQ(engine.Requests().size(), 4u);

  // The call has answered, so every event is on its way: wait for the last
  // document event, the undo step and the project's total, then look at all of them.
  auto events = server.WaitForEvents([](const std::vector<ZelkServer::Event>& so_far) {
    int timelines = 0;
    int histories = 0;
    int projects = 0;
    for (const auto& event : so_far) {
      timelines += event.name == "updateStateTimeline";
      histories += event.name == "updateStateTimelineHistory";
      projects += event.name == "updateStateProject";
    }
    return timelines > 0 && histories > 0 && projects > 0;
  });
  std::vector<std::string> documentEvents;
  int historyEvents = 0;
  for (const auto& event : events) {
    if (event.name == "updateStateTimelineHistory") {
      ++historyEvents;
    } else if (event.name.rfind("updateState", 0) == 0) {
      documentEvents.push_back(event.name);
    }
  }
  // The documents the request changed, then the project's running total of tokens.
  EXPECT_EQ(documentEvents,
            (std::vector<std::string>{"updateStateResources", "updateStateTimeline", "updateStateProject"}));
  // The generation, the voicing and the re-timing saves are one undo step.
  EXPECT_EQ(historyEvents, 1);
  EXPECT_EQ(server.Call("GetTimelineHistory").second["result"], json({{"undo", 1}, {"redo", 0}}));
  bool sawVoicing = false;
  for (const auto& event : events) sawVoicing |= event.name == "aiProgress" && event.data[0]["stage"] == "voicing";
  EXPECT_TRUE(sawVoicing);
}

}  // namespace
}  // namespace zelk
