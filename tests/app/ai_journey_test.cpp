#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/base/base64.h"
#include "tests/fakes/fake_messages_api.h"
#include "tests/fakes/fake_voicevox.h"
#include "tests/support/session_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/timeline_fixtures.h"
#include "tests/support/zelk_server.h"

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
  ZelkServer server({{"XDG_DATA_HOME", data.Path()},
                     {"SESSION_ID", ""},
                     {"ANTHROPIC_BASE_URL", model.BaseUrl()}});
  ASSERT_TRUE(server.Started());
  ASSERT_EQ(server.Call("InitializeApplication").first, 200);
  auto settings = server.Call("GetAppSettings").second["result"];
  settings["claude"]["apiKey"] = "sk-journey-secret";
  settings["voicevox"]["host"] = "127.0.0.1";
  settings["voicevox"]["port"] = engine.Port();
  // The review after generating has a test of its own.
  settings["reviewAfterGenerating"] = false;
  ASSERT_EQ(server.Call("UpdateAppSettings", json::array({settings})).second,
            json({{"result", nullptr}}));
  ASSERT_EQ(server.Call("CreateNewProject").second, json({{"result", nullptr}}));
  WriteFile(data / "picture.png", PngHeader(64, 48));
  auto added =
      server.Call("AddResources", json::array({json::array({data / "picture.png"})})).second;
  ASSERT_TRUE(added.contains("result")) << added.dump();
  std::string pictureId = added["result"]["resources"][0]["id"];

  json invalid = json::array({ImageEventJson(pictureId), SpeechEventJson("こんにちは", "A")});
  invalid[1]["text2speech"].erase("speaker");
  model.PushText(Fenced("json", TimelineJson(invalid)));
  model.PushText(Fenced(
      "json",
      TimelineJson(json::array({ImageEventJson(pictureId), SpeechEventJson("こんにちは", "A"),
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
                              {{"speechLines", 2},
                               {"voiced", 2},
                               {"voicingDisabled", false},
                               {"voicingError", ""},
                               {"adjustmentError", ""},
                               {"voicingErrorCode", ""},
                               {"voicingErrorValues", json::object()},
                               {"adjustmentErrorCode", ""},
                               {"adjustmentErrorValues", json::object()},
                               {"reviewedErrors", 0},
                               {"review", nullptr},
                               {"reviewError", ""}}}}))
      << generated.dump();
  EXPECT_EQ(server.Call("GetProject").second["result"]["tokens"], used)
      << "the project keeps its running total";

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
  // Two lines voiced (a query and a synthesis each); the engine's voice list
  // was asked for besides, to give the two labels their voices and name them.
  int voicingRequests = 0;
  for (const auto& request : engine.Requests()) voicingRequests += request.path != "/speakers";
  EXPECT_EQ(voicingRequests, 4);
  // The voices chosen are kept with the project and reached the re-timing prompt.
  auto voices = server.Call("GetProjectSetting").second["result"]["voices"];
  EXPECT_EQ(voices, json({{"A", {{"styleId", 2}}}, {"B", {{"styleId", 0}}}}));
  std::string retiming = json::parse(model.Requests()[2].body)["messages"][0]["content"];
  EXPECT_NE(retiming.find("- A: VOICEVOX 四国めたん (ノーマル), language Japanese\n- B: VOICEVOX 四国めたん (あまあま), language Japanese"),
            std::string::npos)
      << retiming;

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
  // The voices chosen, the documents the request changed, then the project's
  // running total of tokens.
  EXPECT_EQ(documentEvents,
            (std::vector<std::string>{"updateStateProjectSetting", "updateStateProjectSetting",
                                      "updateStateResources", "updateStateTimeline",
                                      "updateStateProject"}));
  // The generation, the voicing and the re-timing saves are one undo step.
  EXPECT_EQ(historyEvents, 1);
  EXPECT_EQ(server.Call("GetTimelineHistory").second["result"], json({{"undo", 1}, {"redo", 0}}));
  bool sawVoicing = false;
  for (const auto& event : events)
    sawVoicing |= event.name == "aiProgress" && event.data[0]["stage"] == "voicing";
  EXPECT_TRUE(sawVoicing);
}

// Choosing a voice as a user does: the engine's voices, a sample, a voice for
// a label kept with the project, the lines voiced again in it, and undo.
TEST(VoicesJourneyTest, PickAVoiceHearASampleVoiceAgainAndUndo) {
  fakes::FakeMessagesApi model;
  fakes::FakeVoiceVox engine;
  TempFolder data;
  ZelkServer server({{"XDG_DATA_HOME", data.Path()},
                     {"SESSION_ID", ""},
                     {"ANTHROPIC_BASE_URL", model.BaseUrl()}});
  ASSERT_TRUE(server.Started());
  ASSERT_EQ(server.Call("InitializeApplication").first, 200);
  auto settings = server.Call("GetAppSettings").second["result"];
  settings["claude"]["apiKey"] = "sk-test";
  settings["voicevox"]["host"] = "127.0.0.1";
  settings["voicevox"]["port"] = engine.Port();
  ASSERT_EQ(server.Call("UpdateAppSettings", json::array({settings})).second,
            json({{"result", nullptr}}));
  ASSERT_EQ(server.Call("CreateNewProject").second, json({{"result", nullptr}}));
  const auto syntheses = [&] {
    std::vector<fakes::FakeVoiceVox::Request> found;
    for (const auto& request : engine.Requests()) {
      if (request.path == "/synthesis") found.push_back(request);
    }
    return found;
  };

  auto voices = server.Call("GetVoices").second["result"];
  ASSERT_EQ(voices.size(), 2u) << voices.dump();
  EXPECT_EQ(voices[0]["name"], "四国めたん");
  EXPECT_EQ(voices[1]["styles"],
            json::parse(R"([{"name":"ノーマル","id":3},{"name":"あまあま","id":1}])"));

  model.PushText(
      Fenced("json", TimelineJson(json::array(
                         {SpeechEventJson("おはよう", "narrator", "00:00:01.0", "00:00:02.0"),
                          SpeechEventJson("こんにちは", "guide", "00:00:03.0", "00:00:04.0")}))));
  model.PushText(
      Fenced("json-patch", R"([{"op":"test","path":"/timeline/0/type","value":"text2speech"}])"));
  ASSERT_TRUE(
      server.Call("GenerateTimeline", json::array({"two lines"})).second.contains("result"));
  auto project = server.Call("GetProjectSetting").second["result"];
  EXPECT_EQ(project["voices"], json({{"guide", {{"styleId", 0}}}, {"narrator", {{"styleId", 2}}}}));

  // A sample in another voice is heard and nothing is kept.
  const size_t resourcesBefore = server.Call("GetResources").second["result"]["resources"].size();
  auto sample =
      server
          .Call("PreviewVoice", json::array({{{"styleId", 1}, {"speedScale", 2.0}}, "テストです"}))
          .second;
  ASSERT_TRUE(sample.contains("result")) << sample.dump();
  EXPECT_EQ(sample["result"].get<std::string>().rfind("data:audio/wav;base64,UklGR", 0), 0u);
  EXPECT_EQ(syntheses().back().speaker, 1);
  EXPECT_EQ(syntheses().back().speedScale, 2.0);
  EXPECT_EQ(server.Call("GetResources").second["result"]["resources"].size(), resourcesBefore);

  // A scale the engine does not take is refused, naming the field.
  json tooFast = project;
  tooFast["voices"]["narrator"] = {{"styleId", 3}, {"speedScale", 3.0}};
  auto refused = server.Call("UpdateProjectSetting", json::array({tooFast})).second;
  EXPECT_EQ(refused["code"], "settings.out_of_range") << refused.dump();
  EXPECT_EQ(refused["values"]["field"], "voices.narrator.speedScale");

  // The narrator gets another voice: its line, and only it, is voiced again.
  json chosen = project;
  chosen["voices"]["narrator"] = {{"styleId", 3}, {"speedScale", 1.25}};
  ASSERT_EQ(server.Call("UpdateProjectSetting", json::array({chosen})).second,
            json({{"result", nullptr}}));
  const auto timelineBefore = server.Call("GetTimeline").second["result"]["timeline"];
  const std::string oldRecording = timelineBefore[0]["text2speech"]["audio"]["resourceId"];
  model.PushText(
      Fenced("json-patch", R"([{"op":"test","path":"/timeline/0/type","value":"text2speech"}])"));
  const size_t synthesesBefore = syntheses().size();
  auto revoiced = server.Call("RevoiceSpeech").second;
  ASSERT_TRUE(revoiced.contains("result")) << revoiced.dump();
  EXPECT_EQ(revoiced["result"]["voiced"], 1);
  ASSERT_EQ(syntheses().size(), synthesesBefore + 1);
  EXPECT_EQ(syntheses().back().speaker, 3);
  EXPECT_EQ(syntheses().back().speedScale, 1.25);
  auto timeline = server.Call("GetTimeline").second["result"]["timeline"];
  const std::string newRecording = timeline[0]["text2speech"]["audio"]["resourceId"];
  EXPECT_NE(newRecording, oldRecording);
  EXPECT_EQ(timeline[1], timelineBefore[1]);
  // The line keeps its start and ends with its new voice (4 characters: 1 s at speed 1, 0.8 s
  // at 1.25).
  EXPECT_EQ(timeline[0]["text2speech"]["startTime"], "00:00:01.0");
  EXPECT_EQ(timeline[0]["text2speech"]["endTime"], "00:00:01.800");
  const auto recordingOf = [&](const std::string& id) {
    const json resources = server.Call("GetResources").second["result"]["resources"];
    for (const auto& resource : resources) {
      if (resource["id"] == id) return resource;
    }
    return json();
  };
  EXPECT_EQ(recordingOf(newRecording)["audio"]["voice"],
            json({{"styleId", 3}, {"speedScale", 1.25}}));
  // Undo may bring the old recording back, so it is still there; one step undoes it all.
  ASSERT_FALSE(recordingOf(oldRecording).is_null());
  ASSERT_TRUE(server.Call("UndoTimeline").second.contains("result"));
  EXPECT_EQ(server.Call("GetTimeline").second["result"]["timeline"], timelineBefore);

  // The engine gone: the voices cannot be listed, and the page is told why.
  settings["voicevox"]["port"] = 1;
  ASSERT_EQ(server.Call("UpdateAppSettings", json::array({settings})).second,
            json({{"result", nullptr}}));
  EXPECT_EQ(server.Call("GetVoices").second["code"], "speech.unreachable");
  settings["voicevox"]["host"] = "";
  ASSERT_EQ(server.Call("UpdateAppSettings", json::array({settings})).second,
            json({{"result", nullptr}}));
  EXPECT_EQ(server.Call("GetVoices").second["code"], "speech.not_configured");
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

using nlohmann::json;
using namespace zelk::testing;

// Starts the application behind `server` with a model key and a new project.
void OpenProjectWithKey(ZelkServer& server, const std::string& key) {
  ASSERT_TRUE(server.Started());
  ASSERT_EQ(server.Call("InitializeApplication").first, 200);
  auto settings = server.Call("GetAppSettings").second["result"];
  settings["claude"]["apiKey"] = key;
  ASSERT_EQ(server.Call("UpdateAppSettings", json::array({settings})).second,
            json({{"result", nullptr}}));
  ASSERT_EQ(server.Call("CreateNewProject").second, json({{"result", nullptr}}));
}

// A generation whose caption runs off the frame: the review shows the model
// the frame of the problem as an image, applies its patch, and the checks
// find nothing left. A model that takes no pictures gets the text alone.
TEST(AiJourneyTest, TheReviewAfterGeneratingShowsTheModelTheFrameAndAppliesItsFix) {
  fakes::FakeMessagesApi model;
  TempFolder data;
  ZelkServer server({{"XDG_DATA_HOME", data.Path()},
                     {"SESSION_ID", ""},
                     {"ANTHROPIC_BASE_URL", model.BaseUrl()}});
  ASSERT_NO_FATAL_FAILURE(OpenProjectWithKey(server, "sk-review-secret"));

  json caption = TextEventJson("Off the edge");
  caption["text"]["position"]["values"][0]["x"] = 1.2;
  const std::string fix =
      R"([{"op":"replace","path":"/timeline/0/text/position/values/0/x","value":0.5}])";
  model.PushText(Fenced("json", TimelineJson(json::array({caption}))));
  model.PushText(Fenced("json-patch", fix));
  auto generated = server.Call("GenerateTimeline", json::array({"a caption"})).second;
  ASSERT_TRUE(generated.contains("result")) << generated.dump();
  EXPECT_EQ(generated["result"]["reviewedErrors"], 1);
  ASSERT_TRUE(generated["result"]["review"].is_object()) << generated.dump();
  EXPECT_EQ(generated["result"]["review"]["imagesSent"], true);
  EXPECT_EQ(generated["result"]["review"]["problems"], json::array());
  EXPECT_EQ(server.Call("GetTimeline")
                .second["result"]["timeline"][0]["text"]["position"]["values"][0]["x"],
            0.5);

  ASSERT_EQ(model.Requests().size(), 2u);
  const json review = json::parse(model.Requests()[1].body)["messages"][0]["content"];
  ASSERT_TRUE(review.is_array()) << review.dump().substr(0, 300);
  std::vector<json> images;
  for (const json& part : review) {
    if (part["type"] == "image") images.push_back(part);
  }
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]["source"]["media_type"], "image/png");
  const std::string png = Base64Decode(images[0]["source"]["data"].get<std::string>()).value_or("");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_NE(review[0]["text"].get<std::string>().find("text.outside_frame from 00:00:00.0"),
            std::string::npos);

  // Asked to fix again by hand, with a model that takes no pictures: the
  // request goes again as text, and the answer says the frames did not go.
  caption["text"]["position"]["values"][0]["x"] = 1.2;
  ASSERT_EQ(server.Call("UpdateTimeline", json::array({json{{"timeline", json::array({caption})}}}))
                .second,
            json({{"result", nullptr}}));
  model.RefuseImages(true);
  model.PushText(Fenced("json-patch", fix));
  auto repaired =
      server.Call("FixTimelineProblems", json::array({json::array({"text.outside_frame"})})).second;
  ASSERT_TRUE(repaired.contains("result")) << repaired.dump();
  EXPECT_EQ(repaired["result"]["imagesSent"], false);
  EXPECT_EQ(repaired["result"]["problems"], json::array());
  const auto requests = model.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(json::parse(requests[3].body)["messages"][0]["content"].is_string());
}

// Problems seen at the same instant (two captions off the edge, one over the
// other) share one frame: the model gets it once, and the request says which
// problem's frame shows the others.
TEST(AiJourneyTest, ProblemsAtOneInstantShareTheirFrame) {
  fakes::FakeMessagesApi model;
  TempFolder data;
  ZelkServer server({{"XDG_DATA_HOME", data.Path()},
                     {"SESSION_ID", ""},
                     {"ANTHROPIC_BASE_URL", model.BaseUrl()}});
  ASSERT_NO_FATAL_FAILURE(OpenProjectWithKey(server, "sk-shared-frame"));
  json caption = TextEventJson("Off the edge");
  caption["text"]["position"]["values"][0]["x"] = 1.2;
  ASSERT_EQ(server
                .Call("UpdateTimeline",
                      json::array({json{{"timeline", json::array({caption, caption})}}}))
                .second,
            json({{"result", nullptr}}));
  model.PushText(Fenced("json-patch", "[]"));
  auto repaired = server.Call("FixTimelineProblems", json::array({json::array()})).second;
  ASSERT_TRUE(repaired.contains("result")) << repaired.dump();
  ASSERT_EQ(model.Requests().size(), 1u);
  const json content = json::parse(model.Requests()[0].body)["messages"][0]["content"];
  ASSERT_TRUE(content.is_array()) << content.dump().substr(0, 300);
  size_t images = 0;
  for (const json& part : content) images += part["type"] == "image" ? 1 : 0;
  EXPECT_EQ(images, 1u);
  const std::string request = content[0]["text"].get<std::string>();
  EXPECT_NE(request.find("(frame at"), std::string::npos) << request;
  EXPECT_NE(request.find("(the frame of problem 1 shows it)"), std::string::npos) << request;
}

// "Test connection" tries the address in the form, saved or not: the engine
// lists its voices and voices one sentence; an address where nothing listens
// says so with its code. The model's address set by the environment is told.
TEST(VoicesJourneyTest, TheSpeechEngineIsTestedAtTheFormsAddress) {
  fakes::FakeMessagesApi model;
  fakes::FakeVoiceVox engine;
  TempFolder data;
  ZelkServer server({{"XDG_DATA_HOME", data.Path()},
                     {"SESSION_ID", ""},
                     {"ANTHROPIC_BASE_URL", model.BaseUrl()}});
  ASSERT_NO_FATAL_FAILURE(OpenProjectWithKey(server, "sk-test-engine"));
  auto form = server.Call("GetAppSettings").second["result"];
  form["voicevox"]["host"] = "127.0.0.1";
  form["voicevox"]["port"] = engine.Port();
  auto tested = server.Call("TestSpeechConnection", json::array({form})).second;
  ASSERT_TRUE(tested.contains("result")) << tested.dump();
  EXPECT_EQ(tested["result"].size(), 2u);
  size_t syntheses = 0;
  for (const auto& request : engine.Requests()) syntheses += request.path == "/synthesis" ? 1 : 0;
  EXPECT_EQ(syntheses, 1u);
  // Nothing was saved by the test.
  EXPECT_NE(server.Call("GetAppSettings").second["result"]["voicevox"]["port"], engine.Port());

  form["voicevox"]["port"] = 1;
  auto refused = server.Call("TestSpeechConnection", json::array({form})).second;
  EXPECT_EQ(refused["code"], "speech.unreachable") << refused.dump();

  auto address = server.Call("ModelAddressFromEnvironment").second;
  EXPECT_EQ(address["result"], model.BaseUrl()) << address.dump();
}

// Lines left silent while no engine could be reached are voiced once one
// can: one call, one undo step.
TEST(VoicesJourneyTest, UnvoicedLinesAreVoicedOnceTheEngineIsThereAsOneStep) {
  fakes::FakeMessagesApi model;
  fakes::FakeVoiceVox engine;
  TempFolder data;
  ZelkServer server({{"XDG_DATA_HOME", data.Path()},
                     {"SESSION_ID", ""},
                     {"ANTHROPIC_BASE_URL", model.BaseUrl()}});
  ASSERT_NO_FATAL_FAILURE(OpenProjectWithKey(server, "sk-voice-later"));
  const json silent = {{"timeline", json::array({SpeechEventJson("こんにちは", "A"),
                                                 SpeechEventJson("また明日", "B", "00:00:02.0",
                                                                 "00:00:04.0")})}};
  ASSERT_EQ(server.Call("UpdateTimeline", json::array({silent})).second,
            json({{"result", nullptr}}));
  const json before = server.Call("GetTimeline").second["result"];

  auto settings = server.Call("GetAppSettings").second["result"];
  settings["voicevox"]["host"] = "127.0.0.1";
  settings["voicevox"]["port"] = engine.Port();
  ASSERT_EQ(server.Call("UpdateAppSettings", json::array({settings})).second,
            json({{"result", nullptr}}));
  const int64_t steps = server.Call("GetTimelineHistory").second["result"]["undo"];
  auto voiced = server.Call("VoiceTimeline").second;
  ASSERT_TRUE(voiced.contains("result")) << voiced.dump();
  EXPECT_EQ(voiced["result"]["speechLines"], 2);
  EXPECT_EQ(voiced["result"]["voiced"], 2);
  const json after = server.Call("GetTimeline").second["result"];
  for (const json& event : after["timeline"]) {
    EXPECT_TRUE(event["text2speech"].contains("audio")) << event.dump();
  }
  EXPECT_EQ(server.Call("GetTimelineHistory").second["result"]["undo"], steps + 1);
  ASSERT_TRUE(server.Call("UndoTimeline").second.contains("result"));
  EXPECT_EQ(server.Call("GetTimeline").second["result"], before);
}

}  // namespace
}  // namespace zelk
