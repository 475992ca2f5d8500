// The model's stream failing part way: the connection cut in the middle of
// the answer, and an error event inside a stream answered with status 200
// (which fails the call with the service's message).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "backend/domain/services/timeline_chat.h"
#include "backend/domain/services/text2speech_service.h"
#include "backend/domain/services/timeline_completion_service.h"
#include "backend/infrastructure/external/claude.h"
#include "backend/infrastructure/external/voicevox_client.h"
#include "backend/infrastructure/repository/debug_log_repository.h"
#include "backend/usecase/ai_timeline_use_cases.h"
#include "tests/fakes/fake_messages_api.h"
#include "tests/fakes/fake_voicevox.h"
#include "tests/support/memory_settings.h"
#include "tests/support/session_fixture.h"
#include "tests/support/timeline_fixtures.h"

namespace zelk::infrastructure::external {
namespace {

using fakes::FakeMessagesApi;

// A server for one connection that sends `response` as raw bytes after
// reading the request head, then closes the connection.
class OneShotServer {
 public:
  // `hold`: how long the connection stays open after the response was sent.
  explicit OneShotServer(std::string response, std::chrono::milliseconds hold = {})
      : response_(std::move(response)), hold_(hold) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char buffer[4096];
      // The request body follows the head; read until it is all there.
      while (request.find("\r\n\r\n") == std::string::npos || request.find("\"stream\"") == std::string::npos) {
        ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      ::send(connection, response_.data(), response_.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(hold_);
      ::shutdown(connection, SHUT_RDWR);
      ::close(connection);
    });
  }
  ~OneShotServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::string response_;
  std::chrono::milliseconds hold_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class ScopedBaseUrl {
 public:
  explicit ScopedBaseUrl(const std::string& url) { ::setenv("ANTHROPIC_BASE_URL", url.c_str(), 1); }
  ~ScopedBaseUrl() { ::unsetenv("ANTHROPIC_BASE_URL"); }
};

std::string Delta(const std::string& text) {
  return "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":"
         "\"text_delta\",\"text\":\"" + text + "\"}}\n\n";
}

TEST(ModelStreamFaultTest, AConnectionCutMidAnswerFailsTheCallInsteadOfAnsweringHalfATimeline) {
  const std::string body = Delta("```json\\n{\\\"timeline\\\": [");
  struct Case {
    const char* name;
    std::string response;
  };
  const Case cases[] = {
      {"content-length promised more",
       "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " + std::to_string(body.size() + 500) +
           "\r\n\r\n" + body},
      {"chunk cut short",
       "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n" +
           [&] {
             char size[16];
             std::snprintf(size, sizeof size, "%zx\r\n", body.size() + 500);
             return std::string(size);
           }() + body},
  };
  for (const auto& c : cases) {
    OneShotServer server(c.response);
    ScopedBaseUrl url(server.BaseUrl());
    auto result = NewModelClient(zelk::testing::MemorySettings::WithKey("k"))->SendMessage({{"user", "x"}}, "m");
    ASSERT_FALSE(result) << c.name << ": answered " << result->content;
    EXPECT_FALSE(result.error().Text().empty()) << c.name;
  }
}

TEST(ModelStreamFaultTest, AnErrorEventFailsTheCallWithTheServicesMessage) {
  FakeMessagesApi fake;
  ScopedBaseUrl url(fake.BaseUrl());
  fake.Push({.kind = FakeMessagesApi::Answer::Kind::Raw,
             .body = Delta("partial ") +
                     "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\","
                     "\"message\":\"Overloaded\"}}\n\n"});
  auto result = NewModelClient(zelk::testing::MemorySettings::WithKey("k"))->SendMessage({{"user", "x"}}, "m");
  ASSERT_FALSE(result) << result->content;
  EXPECT_EQ(result.error().Text(),
            "the model service reported an error during the answer: overloaded_error: Overloaded");
}

TEST(ModelStreamFaultTest, AStreamThatNeverEndsALineFailsWithItsCodeOnceTheLineIsTooLong) {
  // 200 as an event stream, then two mebibytes without a line feed.
  OneShotServer server("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: " +
                       std::string(2u << 20, 'a'));
  ScopedBaseUrl url(server.BaseUrl());
  auto result = NewModelClient(zelk::testing::MemorySettings::WithKey("k"))->SendMessage({{"user", "x"}}, "m");
  ASSERT_FALSE(result) << result->content.size();
  EXPECT_EQ(result.error().Code(), codes::ModelInvalidAnswer.name) << result.error().Text();
}

TEST(ModelStreamFaultTest, AnAnswerThatNeverFinishesIsGivenUpAtTheSettingsTimeLimit) {
  // The stream starts, then nothing more comes while the connection stays open.
  OneShotServer server("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n" + Delta("part"),
                       std::chrono::seconds(4));
  ScopedBaseUrl url(server.BaseUrl());
  auto settings = zelk::testing::MemorySettings::WithKey("k");
  auto data = **settings->Load();
  data.generationTimeLimit = 1;
  ASSERT_TRUE(settings->Save(data));
  auto result = NewModelClient(settings)->SendMessage({{"user", "x"}}, "m");
  ASSERT_FALSE(result) << result->content;
  EXPECT_EQ(result.error().Code(), codes::ModelTimedOut.name) << result.error().Text();
}

// A whole generation against a failing model or speech engine, with real
// repositories in a session folder.
class AiFlowFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto data = domain::models::DefaultAppSettings();
    data.claude.apiKey = "sk-test";
    data.voicevox.host = "127.0.0.1";
    data.voicevox.port = engine.Port();
    settings = std::make_shared<zelk::testing::MemorySettings>(data);
  }

  Result<domain::services::CompletionReport> Generate(std::chrono::milliseconds speechTimeLimit = std::chrono::seconds(30)) {
    auto speech = std::make_shared<domain::services::Text2SpeechServiceImpl>(
        NewVoiceVoxClient(settings, speechTimeLimit), f.resources, f.projectSettings, f.provider, f.emitter, f.uuid,
        f.lock);
    auto chat = domain::services::NewTimelineChat(NewModelClient(settings), f.timeline, f.resources, f.projectSettings,
                                                repository::NewDebugLogRepository());
    auto completion = std::make_shared<domain::services::TimelineCompletionServiceImpl>(f.timeline, speech, chat,
                                                                                        f.emitter, f.lock);
    usecase::AITimelineGeneration generation(
        {chat, f.provider, f.emitter, f.resources, f.projectSettings, f.timeline, completion, f.lock});
    ::testing::internal::CaptureStderr();
    auto result = generation.GenerateTimeline("a short greeting");
    log = ::testing::internal::GetCapturedStderr();
    return result;
  }

  // The session's documents and files, to show that a failure changed nothing.
  std::string Snapshot() {
    std::string snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(f.folder)) {
      snapshot += entry.path().string() + "\n";
      if (entry.is_regular_file()) snapshot += zelk::testing::ReadFile(entry.path()) + "\n";
    }
    return snapshot;
  }

  std::vector<std::string> DocumentEvents() {
    std::vector<std::string> names;
    for (const auto& name : f.emitter->Names()) {
      if (name.rfind("aiProgress", 0) != 0) names.push_back(name);
    }
    return names;
  }

  fakes::FakeVoiceVox engine;
  zelk::testing::SessionFixture f;
  std::shared_ptr<zelk::testing::MemorySettings> settings;
  std::string log;
};

TEST_F(AiFlowFaultTest, AGenerationWhoseStreamIsCutOrBrokenFailsAndLeavesTheSessionAsItWas) {
  zelk::testing::WriteFile(f.folder + "/timeline.json", zelk::testing::TimelineJson(nlohmann::json::array(
                                                             {zelk::testing::TextEventJson("before")})));
  const std::string before = Snapshot();
  const std::string answer = zelk::testing::Fenced(
      "json", zelk::testing::TimelineJson(nlohmann::json::array({zelk::testing::TextEventJson("after")})));
  nlohmann::json half = answer.substr(0, answer.size() / 2);
  const std::string cut = "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"delta\":{\"text\":" +
                          half.dump() + "}}\n\n";
  const std::string broken = cut +
                             "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\","
                             "\"message\":\"Overloaded\"}}\n\n";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: ";
  struct Case {
    const char* name;
    std::string response;
  };
  const Case cases[] = {
      {"connection cut", head + std::to_string(cut.size() + 4096) + "\r\n\r\n" + cut},
      {"error event", head + std::to_string(broken.size()) + "\r\n\r\n" + broken},
  };
  for (const auto& c : cases) {
    // One answer, then nothing: any retry finds no server.
    OneShotServer server(c.response);
    ScopedBaseUrl url(server.BaseUrl());
    auto result = Generate();
    ASSERT_FALSE(result) << c.name;
    EXPECT_FALSE(result.error().Text().empty()) << c.name;
    EXPECT_EQ(Snapshot(), before) << c.name;
    EXPECT_TRUE(DocumentEvents().empty()) << c.name;
  }
}

TEST_F(AiFlowFaultTest, ASilentSpeechEngineEndsEachVoiceAtTheTimeLimitAndTheTimelineIsStillSaved) {
  FakeMessagesApi model;
  ScopedBaseUrl url(model.BaseUrl());
  model.PushText(zelk::testing::Fenced(
      "json", zelk::testing::TimelineJson(nlohmann::json::array(
                  {zelk::testing::SpeechEventJson("こんにちは", "A"), zelk::testing::TextEventJson("caption")}))));
  // Answers for a re-timing request, should one be made.
  model.PushText(zelk::testing::Fenced("json-patch", "[]"));
  // An engine that would answer only after ten minutes: a run that ends in
  // seconds was ended by the client's limit.
  engine.Delay(std::chrono::minutes(10));

  auto started = std::chrono::steady_clock::now();
  auto result = Generate(std::chrono::milliseconds(300));
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_NE(log.find("VoiceVoxエンジンへの接続に失敗しました"), std::string::npos) << log;
  EXPECT_LT(elapsed, std::chrono::seconds(60));  // ended by the limit, not by the engine
  // The user hears of the silent line and why.
  EXPECT_EQ(result->speechLines, 1);
  EXPECT_EQ(result->voiced, 0);
  EXPECT_NE(result->voicingError.find("VoiceVoxエンジンへの接続に失敗しました"), std::string::npos)
      << result->voicingError;

  auto stored = f.timeline->Load();
  ASSERT_TRUE(stored && stored->has_value());
  ASSERT_EQ((**stored).timeline.size(), 2u);
  ASSERT_TRUE((**stored).timeline[0].text2speech);
  EXPECT_FALSE((**stored).timeline[0].text2speech->audio);
  // No half-made voice is left: no record, no file.
  auto resources = f.resources->Load();
  ASSERT_TRUE(resources && resources->has_value());
  EXPECT_EQ((**resources).resources.size(), 0u);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(f.folder + "/resources")) {
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }
  EXPECT_EQ(DocumentEvents(), (std::vector<std::string>{"updateStateResources", "updateStateTimeline"}));
}

}  // namespace
}  // namespace zelk::infrastructure::external
