// Choosing the model: an OpenAI-compatible server (a local model) through the
// bound methods with the stand-in server, the settings file kept byte for
// byte, unsafe addresses refused, and the connection test's answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/fakes/fake_messages_api.h"
#include "tests/support/session_fixture.h"
#include "tests/support/silent_listener.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zelk_server.h"
#include "tests/support/timeline_fixtures.h"

namespace zelk {
namespace {

using nlohmann::json;
using namespace zelk::testing;

class ModelProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Started());
    ASSERT_EQ(server_.Call("InitializeApplication").first, 200);
  }
  json Settings() { return server_.Call("GetAppSettings").second["result"]; }
  json Save(const json& settings) { return server_.Call("UpdateAppSettings", json::array({settings})).second; }
  json Local(json settings, const std::string& key = "") {
    settings["claude"]["apiKey"] = key;
    settings["claude"]["provider"] = "openai-compatible";
    settings["claude"]["baseUrl"] = model_.BaseUrl() + "/v1/";
    settings["claude"]["model"] = "llama3.1";
    return settings;
  }
  std::string SettingsFile() { return ReadFile(data_ / "zelk/app-settings.json"); }

  fakes::FakeMessagesApi model_;
  TempFolder data_;
  // No ANTHROPIC_BASE_URL: the stored settings alone choose the server.
  ZelkServer server_{{{"XDG_DATA_HOME", data_.Path()}, {"SESSION_ID", ""}, {"ANTHROPIC_BASE_URL", ""}}};
};

TEST_F(ModelProviderTest, ALocalModelGeneratesRetriesAndEditsThroughTheSameFlow) {
  ASSERT_EQ(Save(Local(Settings())), json({{"result", nullptr}}));
  ASSERT_EQ(server_.Call("CreateNewProject").second, json({{"result", nullptr}}));
  json invalid = json::array({TextEventJson("hello")});
  invalid[0]["text"].erase("content");
  model_.PushText(Fenced("json", TimelineJson(invalid)));
  model_.PushText(Fenced("json", TimelineJson(json::array({TextEventJson("hello")}))));
  auto generated = server_.Call("GenerateTimeline", json::array({"a greeting"})).second;
  ASSERT_TRUE(generated.contains("result")) << generated.dump();

  auto requests = model_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.authorization, "");  // no key: none sent
  }
  json first = json::parse(requests[0].body);
  EXPECT_EQ(first["model"], "llama3.1");
  EXPECT_EQ(first["stream"], true);
  ASSERT_EQ(first["messages"].size(), 2u);
  EXPECT_EQ(first["messages"][0]["role"], "system");
  EXPECT_EQ(first["messages"][1]["role"], "user");
  json retry = json::parse(requests[1].body)["messages"];
  ASSERT_EQ(retry.size(), 4u);
  EXPECT_EQ(retry[2]["role"], "assistant");
  EXPECT_NE(retry[3]["content"].get<std::string>().find("content"), std::string::npos) << retry[3]["content"];

  model_.PushText(Fenced("json-patch", R"([{"op":"replace","path":"/timeline/0/text/content","value":"bye"}])"));
  auto edited = server_.Call("EditTimeline", json::array({"say bye"})).second;
  ASSERT_TRUE(edited.contains("result")) << edited.dump();
  EXPECT_EQ(server_.Call("GetTimeline").second["result"]["timeline"][0]["text"]["content"], "bye");
}

TEST_F(ModelProviderTest, ChoosingAndResettingTheProviderWritesTheSameBytes) {
  const std::string before = SettingsFile();
  ASSERT_EQ(before.find("provider"), std::string::npos);
  ASSERT_EQ(Save(Local(Settings())), json({{"result", nullptr}}));
  json stored = json::parse(SettingsFile())["claude"];
  EXPECT_EQ(stored["provider"], "openai-compatible");
  EXPECT_EQ(stored["baseUrl"], model_.BaseUrl() + "/v1");  // the trailing slash dropped
  EXPECT_EQ(stored["model"], "llama3.1");

  // The page sends the defaults back as they are shown.
  json reset = Settings();
  reset["claude"]["provider"] = "anthropic";
  reset["claude"]["model"] = "claude-sonnet-4-20250514";
  reset["claude"]["baseUrl"] = "https://api.anthropic.com/";
  ASSERT_EQ(Save(reset), json({{"result", nullptr}}));
  EXPECT_EQ(SettingsFile(), before);
}

TEST_F(ModelProviderTest, UnsafeOrMalformedAddressesAreRefusedAndNothingIsStored) {
  const std::string before = SettingsFile();
  struct Case {
    std::string baseUrl;
    std::string key;
    std::string error;  // a part of the refusal
  };
  // Only refused when saved: nothing is ever sent to these addresses.
  const Case cases[] = {
      {"http://192.0.2.10:8080/v1", "sk-secret", "an API key is sent only over https://"},
      {"192.0.2.10:8080/v1", "", "must look like https://host/v1 or http://127.0.0.1:11434/v1"},
      {"ftp://192.0.2.10/v1", "", "must look like https://host/v1"},
      {"http://user@192.0.2.10/v1", "", "must look like"},
      {"http://127.0.0.1:99999/v1", "", "must look like"},
      {"", "", "needs its address"},
  };
  for (const auto& c : cases) {
    json settings = Local(Settings(), c.key);
    settings["claude"]["baseUrl"] = c.baseUrl;
    auto refused = Save(settings);
    ASSERT_TRUE(refused.contains("error")) << c.baseUrl;
    EXPECT_NE(refused["error"].get<std::string>().find(c.error), std::string::npos) << refused["error"];
    EXPECT_EQ(SettingsFile(), before) << c.baseUrl;
  }
  // Without a key, plain http to another computer is allowed (nothing secret travels).
  json keyless = Local(Settings());
  keyless["claude"]["baseUrl"] = "http://192.0.2.10:8080/v1";
  EXPECT_EQ(Save(keyless), json({{"result", nullptr}}));
}

TEST_F(ModelProviderTest, TheConnectionTestAnswersWithTheModelOrTheExactReason) {
  const std::string before = SettingsFile();
  const auto test = [&](const json& settings) {
    return server_.Call("TestModelConnection", json::array({settings})).second;
  };
  model_.PushText("OK");
  EXPECT_EQ(test(Local(Settings(), "sk-local")), json({{"result", "connected: llama3.1"}}));
  EXPECT_EQ(model_.Requests().back().authorization, "Bearer sk-local");
  EXPECT_EQ(json::parse(model_.Requests().back().body)["max_tokens"], 16);

  model_.Push({.kind = fakes::FakeMessagesApi::Answer::Kind::Status,
               .status = 401,
               .body = R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})"});
  EXPECT_EQ(test(Local(Settings(), "sk-wrong"))["error"], "unauthorised (401): Incorrect API key provided");

  model_.Push({.kind = fakes::FakeMessagesApi::Answer::Kind::Status,
               .status = 404,
               .body = R"({"error":"model \"llama9\" not found, try pulling it first"})"});
  json unknown = Local(Settings());
  unknown["claude"]["model"] = "llama9";
  EXPECT_EQ(test(unknown)["error"], "model unknown: llama9 (model \"llama9\" not found, try pulling it first)");

  json nowhere = Local(Settings());
  nowhere["claude"]["baseUrl"] = "http://127.0.0.1:1/v1";  // nothing listens on port 1
  EXPECT_EQ(test(nowhere)["error"], "connection refused: http://127.0.0.1:1/v1/chat/completions");

  // The Messages API with the stored defaults but another address: a 200 stream.
  json anthropic = Settings();
  anthropic["claude"]["apiKey"] = "sk-ant-test";
  anthropic["claude"]["baseUrl"] = model_.BaseUrl();
  model_.PushText("OK");
  EXPECT_EQ(test(anthropic), json({{"result", "connected: claude-sonnet-4-20250514"}}));
  EXPECT_EQ(model_.Requests().back().path, "/v1/messages");
  EXPECT_EQ(SettingsFile(), before) << "testing saves nothing";
}

TEST(ModelAddressTest, AKeyIsSentOnlyToThisComputerAsTheConnectionReadsTheAddressAndNeverThroughAProxy) {
  fakes::FakeMessagesApi model;
  SilentListener proxy;
  TempFolder data;
  ZelkServer server({{"XDG_DATA_HOME", data.Path()},
                     {"SESSION_ID", ""},
                     {"ANTHROPIC_BASE_URL", ""},
                     {"http_proxy", proxy.Url()},
                     {"HTTP_PROXY", proxy.Url()},
                     {"https_proxy", proxy.Url()},
                     {"ALL_PROXY", proxy.Url()}});
  ASSERT_TRUE(server.Started());
  ASSERT_EQ(server.Call("InitializeApplication").first, 200);
  json settings = server.Call("GetAppSettings").second["result"];
  const std::string port = std::to_string(model.Port());
  const auto withAddress = [&](const std::string& provider, const std::string& host) {
    json entered = settings;
    entered["claude"]["apiKey"] = "sk-secret";
    entered["claude"]["provider"] = provider;
    entered["claude"]["model"] = "m";
    entered["claude"]["baseUrl"] = "http://" + host + ":" + port + (provider == "anthropic" ? "" : "/v1");
    return entered;
  };
  struct Case {
    std::string host;
    bool accepted;
  };
  const Case cases[] = {
      {"0127.0.0.1", false}, {"00127.0.0.1", false}, {"127.0.0.-0", false},     {"0177.0.0.1", false},
      {"2130706433", false}, {"127.1", false},       {"0x7f000001", false},     {"[::ffff:127.0.0.1]", false},
      {"127.0.0.1", true},   {"127.0.0.2", true},    {"[::1]", true},           {"localhost", true},
  };
  for (const char* provider : {"openai-compatible", "anthropic"}) {
    for (const auto& c : cases) {
      const json entered = withAddress(provider, c.host);
      auto saved = server.Call("UpdateAppSettings", json::array({entered})).second;
      EXPECT_EQ(!saved.contains("error"), c.accepted) << provider << " " << c.host << ": " << saved.dump();
      model.PushText("OK");
      auto tested = server.Call("TestModelConnection", json::array({entered})).second;
      auto listed = server.Call("ListModels", json::array({entered})).second;
      if (!c.accepted) {
        EXPECT_EQ(tested["code"], "model.address_unsafe") << provider << " " << c.host << ": " << tested.dump();
        EXPECT_EQ(listed["code"], "model.address_unsafe") << provider << " " << c.host << ": " << listed.dump();
      }
    }
  }
  // The genuine loopback addresses reached the stand-in directly, key and all.
  const auto requests = model.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().authorization, "Bearer sk-secret");
  EXPECT_EQ(proxy.Connections(), 0) << "a request went through the proxy";
}

TEST_F(ModelProviderTest, TheModelFieldIsOfferedWhatTheServerListsInBothDialects) {
  const auto list = [&](const json& settings) {
    return server_.Call("ListModels", json::array({settings})).second;
  };
  const json offered = json::array({"claude-fake-large", "claude-fake-small"});
  EXPECT_EQ(list(Local(Settings()))["result"], offered);

  json anthropic = Settings();
  anthropic["claude"]["baseUrl"] = model_.BaseUrl();
  EXPECT_EQ(list(anthropic)["code"], "model.no_api_key");
  anthropic["claude"]["apiKey"] = "sk-ant-test";
  EXPECT_EQ(list(anthropic)["result"], offered);

  json nowhere = Local(Settings());
  nowhere["claude"]["baseUrl"] = "http://127.0.0.1:1/v1";
  EXPECT_EQ(list(nowhere)["code"], "model.connection_refused");
  EXPECT_EQ(list(nowhere)["values"]["url"], "http://127.0.0.1:1/v1/models");
  EXPECT_TRUE(model_.Requests().empty()) << "listing sends no conversation";
}

}  // namespace
}  // namespace zelk
