// The faults the program knows reach the page with their code and values,
// each made by the path that makes it in use: a real `zelk --serve` with the
// stand-in model and speech engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/fakes/fake_messages_api.h"
#include "tests/fakes/fake_voicevox.h"
#include "tests/support/session_fixture.h"
#include "tests/support/silent_listener.h"
#include "tests/support/temp_folder.h"
#include "tests/support/timeline_fixtures.h"
#include "tests/support/zelk_server.h"

namespace zelk {
namespace {

using nlohmann::json;
using namespace zelk::testing;
using Answer = fakes::FakeMessagesApi::Answer;

// Each test gets a fresh fake model, an empty data folder and a running server. The server's
// environment sends its data into that folder, clears SESSION_ID and points the model's base URL
// at the fake.
class ErrorCodesTest : public ::testing::Test {
 protected:
  // A failure here stops the test before its body runs, because every call below needs an
  // initialized application.
  void SetUp() override {
    ASSERT_TRUE(server_.Started());
    ASSERT_EQ(server_.Call("InitializeApplication").first, 200);
  }

  json Settings() { return server_.Call("GetAppSettings").second["result"]; }
  // Succeeds only when the update answers exactly {"result": null}, so an answer carrying a fault
  // code fails it.
  void Save(const json& settings) {
    ASSERT_EQ(server_.Call("UpdateAppSettings", json::array({settings})).second, json({{"result", nullptr}}));
  }
  // Reads the settings, changes one member and writes them back, so every other setting keeps its
  // value.
  void WithKey() {
    json settings = Settings();
    settings["claude"]["apiKey"] = "sk-test";
    Save(settings);
  }
  void OpenProject() { ASSERT_EQ(server_.Call("CreateNewProject").second, json({{"result", nullptr}})); }
  // The HTTP status is dropped: the cases judge an answer only by its JSON body.
  json Call(const std::string& method, const json& arguments = json::array()) {
    return server_.Call(method, arguments).second;
  }

  fakes::FakeMessagesApi model_;
  TempFolder data_;
  // Declared after model_ and data_, so both exist when this initializer asks for their base URL
  // and path; moving it above them would read members not yet constructed.
  ZelkServer server_{{{"XDG_DATA_HOME", data_.Path()}, {"SESSION_ID", ""}, {"ANTHROPIC_BASE_URL", model_.BaseUrl()}}};
};

TEST_F(ErrorCodesTest, EachKnownFaultCarriesItsCodeAndValues) {
  // A port nothing listens on any more: the engine is down.
  const int closedPort = [] { return SilentListener().Port(); }();
  // Its name claims a picture but its content is text; the expected values report this path and
  // the .png extension.
  const std::string textFile = data_ / "notes.png";
  WriteFile(textFile, "these are notes, not a picture");
  struct Case {
    const char* fault;
    std::function<json()> run;  // the call's answer (or the part of it that holds the fault)
    const char* code;
    json values;  // members the values must hold (a subset)
  };
  // The cases share one server and run in this order, so each inherits the state left by those
  // before it. GetTimeline fails before any project exists. The no-key case opens the project the
  // later generations use. The 401 case stores the key that the following model cases need.
  const Case cases[] = {
      {"no project open", [&] { return Call("GetTimeline"); }, "session.none", json::object()},
      {"no API key",
       [&] {
         OpenProject();
         return Call("GenerateTimeline", json::array({"a video"}));
       },
       "model.no_api_key", json::object()},
      {"the key refused (401)",
       [&] {
         WithKey();
         // Push queues this answer for the next model request; the expected values repeat its
         // status and the message of its error body.
         model_.Push({.kind = Answer::Kind::Status, .status = 401, .body = R"({"error":{"message":"invalid x-api-key"}})"});
         return Call("GenerateTimeline", json::array({"a video"}));
       },
       "model.unauthorized", {{"status", 401}, {"message", "invalid x-api-key"}}},
      {"the model overloaded (529)",
       [&] {
         model_.Push({.kind = Answer::Kind::Status, .status = 529,
                      .body = R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"});
         return Call("GenerateTimeline", json::array({"a video"}));
       },
       "model.overloaded", json::object()},
      {"no JSON block in the answer",
       [&] {
         model_.PushText("I would rather describe the video in words.");
         return Call("GenerateTimeline", json::array({"a video"}));
       },
       "model.no_json_block", {{"attempts", 1}}},
      {"the speech engine down",
       [&] {
         // Here generation succeeds and the voicing failure is reported inside the result, under
         // voicingErrorCode and voicingErrorValues. The lambda reshapes those as code and values
         // so the shared loop can check them.
         json settings = Settings();
         settings["voicevox"]["host"] = "127.0.0.1";
         settings["voicevox"]["port"] = closedPort;
         Save(settings);
         model_.PushText(Fenced("json", TimelineJson(json::array({SpeechEventJson("こんにちは", "A")}))));
         json report = Call("GenerateTimeline", json::array({"a greeting"}))["result"];
         return json{{"code", report["voicingErrorCode"]}, {"values", report["voicingErrorValues"]}};
       },
       "speech.unreachable", {{"host", "127.0.0.1"}, {"port", closedPort}}},
      {"a program that is not FFmpeg",
       [&] {
         json settings = Settings();
         settings["ffmpeg"]["executablePath"] = "/bin/true";
         // Called directly rather than through Save, since Save requires a success and this update
         // must be refused.
         return Call("UpdateAppSettings", json::array({settings}));
       },
       "ffmpeg.not_ffmpeg", {{"path", "/bin/true"}}},
      {"a missing output folder",
       [&] { return Call("RenderVideo", json::array({"/nonexistent-zelk-folder/video.mp4"})); },
       "render.output_folder_missing", {{"folder", "/nonexistent-zelk-folder"}}},
      {"an unsupported file", [&] { return Call("AddResources", json::array({json::array({textFile})})); },
       "resource.unsupported", {{"path", textFile}, {"extension", ".png"}}},
      {"an unknown method", [&] { return Call("NoSuchMethod"); }, "bridge.unknown_method",
       {{"method", "NoSuchMethod"}}},
      {"arguments that do not fit", [&] { return Call("RenderVideo", json::array({42})); }, "bridge.bad_request",
       json::object()},
  };
  // ASSERT stops the whole test at the first answer without a code. Values are compared member by
  // member, so an answer may hold more members than the case lists.
  for (const auto& c : cases) {
    const json answer = c.run();
    ASSERT_TRUE(answer.contains("code")) << c.fault << ": " << answer.dump();
    EXPECT_EQ(answer["code"], c.code) << c.fault << ": " << answer.dump();
    for (const auto& [name, value] : c.values.items()) {
      EXPECT_EQ(answer["values"][name], value) << c.fault << ": " << name << " in " << answer.dump();
    }
  }
}

TEST_F(ErrorCodesTest, ASecondRenderingWhileOneRunsIsRefusedAsBusy) {
  ASSERT_EQ(Call("OpenDemoProject", json::array({"Demo"})), json({{"result", nullptr}}));
  // Listening starts before the rendering does, so its first renderProgress event cannot be
  // missed.
  server_.ListenEvents();
  const std::string output = data_ / "demo.mp4";
  json first;
  std::thread rendering([&] { first = Call("RenderVideo", json::array({output})); });
  // Busy once the first rendering has begun drawing.
  server_.WaitForEvent("renderProgress", std::chrono::seconds(30));
  const json second = Call("RenderVideo", json::array({std::string(data_ / "other.mp4")}));
  // Joined before the checks so that first holds the first rendering's answer, which must still be
  // a success despite the refused second call.
  rendering.join();
  EXPECT_EQ(first, json({{"result", nullptr}})) << first.dump();
  ASSERT_TRUE(second.contains("code")) << second.dump();
  EXPECT_EQ(second["code"], "project.busy");
  EXPECT_EQ(second["values"]["activity"], "rendering");
}

}  // namespace
}  // namespace zelk
