/*
 * Drives the model client against a local fake Messages API, whose address each fixture test puts
 * in ANTHROPIC_BASE_URL. It checks both sides of each call: the request the fake recorded (key
 * header, version header, body byte for byte) and the answer or error the client returns. Other
 * tests feed the two stream parsers, the Messages API events and the chat-completions chunks, in
 * small slices, so that joining lines across reads is exercised. The rest check which addresses
 * may carry a key over plain HTTP, that a key is withheld when the real connection reaches a peer
 * that is not loopback, and how model settings are normalized.
 */
#include "backend/infrastructure/external/claude.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <nlohmann/json.hpp>

#include "backend/domain/services/model_settings.h"
#include "backend/infrastructure/external/chat_completions_stream.h"
#include "backend/infrastructure/external/claude_stream.h"
#include "backend/infrastructure/external/model_transport.h"
#include "tests/fakes/fake_messages_api.h"
#include "tests/support/memory_settings.h"
#include "tests/support/silent_listener.h"

namespace zelk::infrastructure::external {
namespace {

using domain::external::Message;
using fakes::FakeMessagesApi;
using nlohmann::json;

class ClaudeClientTest : public ::testing::Test {
 protected:
  // Overwrite is on (third argument 1), so every fixture test reaches the fake whatever the
  // environment held. TearDown unsets the variable, and ClaudeBaseUrlTest relies on that when it
  // expects the default base URL.
  void SetUp() override { setenv("ANTHROPIC_BASE_URL", fake_.BaseUrl().c_str(), 1); }
  void TearDown() override { unsetenv("ANTHROPIC_BASE_URL"); }
  FakeMessagesApi fake_;
};

TEST_F(ClaudeClientTest, AnEmptyKeySendsNothing) {
  // Both an empty key and settings that never had one must fail before any network work; the
  // second client below covers the case with no key at all.
  auto client = NewModelClient(zelk::testing::MemorySettings::WithKey(""));
  auto result = client->SendMessage({{"user", "hi"}}, "model");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), "Claude APIキーが設定されていません");
  auto none = NewModelClient(std::make_shared<zelk::testing::MemorySettings>())->SendMessage({{"user", "hi"}}, "m");
  ASSERT_FALSE(none);
  // Neither failed call reached the fake, so a missing key is caught before anything is sent.
  EXPECT_TRUE(fake_.Requests().empty());
}

TEST_F(ClaudeClientTest, SendsTheRequestInItsFixedFormAndJoinsTheDeltas) {
  // Queues one streamed answer carrying this text and stop reason; the client must join the text
  // deltas back into one string.
  fake_.PushText("Hello, wonderful 世界", "max_tokens");
  auto client = NewModelClient(zelk::testing::MemorySettings::WithKey("sk-test"));
  auto result = client->SendMessageWithSystem({{"user", "hi"}, {"assistant", "yo"}, {"user", "more"}}, "be brief", "m1");
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->content, "Hello, wonderful 世界");
  EXPECT_EQ(result->terminationReason, "max_tokens");
  auto requests = fake_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].apiKey, "sk-test");
  EXPECT_EQ(requests[0].version, "2023-06-01");
  EXPECT_EQ(requests[0].contentType, "application/json");
  // The exact bytes fix the field order: model, messages, max_tokens 8192, stream true, and system
  // last, present only because a system prompt was given.
  EXPECT_EQ(requests[0].body,
            R"({"model":"m1","messages":[{"role":"user","content":"hi"},{"role":"assistant","content":"yo"},)"
            R"({"role":"user","content":"more"}],"max_tokens":8192,"stream":true,"system":"be brief"})");

  // An empty stop reason passes through as an empty terminationReason, and SendMessage without a
  // system prompt leaves the "system" key out of the body entirely.
  fake_.PushText("x", "");
  auto without = client->SendMessage({{"user", "hi"}}, "m1");
  ASSERT_TRUE(without);
  EXPECT_EQ(without->terminationReason, "");
  EXPECT_FALSE(json::parse(fake_.Requests()[1].body).contains("system"));
}

// A non-success status becomes an error whose text carries both the status code and the raw
// response body, unparsed.
TEST_F(ClaudeClientTest, ErrorStatusesCarryTheBody) {
  fake_.Push({.kind = FakeMessagesApi::Answer::Kind::Status, .status = 401,
              .body = R"({"type":"error","error":{"type":"authentication_error"}})"});
  auto result = NewModelClient(zelk::testing::MemorySettings::WithKey("bad"))->SendMessage({{"user", "x"}}, "m");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(),
            R"(API request failed with status code: 401 and response: {"type":"error","error":{"type":"authentication_error"}})");
}

// The key travels only in a header: neither the error text of a failed call nor the request body
// may contain it.
TEST_F(ClaudeClientTest, TheKeyNeverLeavesTheHeader) {
  fake_.Push({.kind = FakeMessagesApi::Answer::Kind::Status, .status = 500, .body = "boom"});
  auto result = NewModelClient(zelk::testing::MemorySettings::WithKey("sk-secret-123"))->SendMessage({{"user", "x"}}, "m");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text().find("sk-secret-123"), std::string::npos);
  EXPECT_EQ(fake_.Requests()[0].body.find("sk-secret-123"), std::string::npos);
}

// An IPv4 address of this machine other than loopback, or empty.
std::string OtherAddressOfThisMachine() {
  ifaddrs* interfaces = nullptr;
  // If the interfaces cannot be listed, an empty answer makes the caller skip the test rather than
  // fail it.
  if (::getifaddrs(&interfaces) != 0) return "";
  std::string found;
  // The loop condition stops at the first match, because found is no longer empty.
  for (ifaddrs* entry = interfaces; entry && found.empty(); entry = entry->ifa_next) {
    // Some interfaces have no address, and only IPv4 addresses that are not loopback qualify.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    found = text;
  }
  ::freeifaddrs(interfaces);
  return found;
}

// The transport must judge the peer it actually connected to, not the host written in the URL.
TEST(ModelTransportTest, AKeyInClearTextIsNotSentWhenTheConnectedPeerIsNotThisComputer) {
  const std::string other = OtherAddressOfThisMachine();
  if (other.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  // The listener binds every address, so it also accepts on the non-loopback one. It counts what
  // it receives.
  zelk::testing::SilentListener elsewhere(zelk::testing::SilentListener::Bind::AnyAddress);
  // "localhost" passes every check on the address; the connection itself
  // then lands on an address that is not loopback.
  const std::string port = std::to_string(elsewhere.Port());
  testing::ConnectModelRequestsTo("localhost:" + port + ":" + other + ":" + port);
  // carriesKey marks this request as one whose headers must not go in clear text to another
  // computer.
  auto sent = PostToModel({.url = "http://localhost:" + port + "/v1/chat/completions",
                           .headers = {"Authorization: Bearer sk-secret"},
                           .carriesKey = true,
                           .body = "{}",
                           .timeoutSeconds = 5,
                           .onStream = [](std::string_view) { return Ok(); }});
  // The mapping is cleared before any assertion, so a failing assertion cannot leave it in place
  // for later tests.
  testing::ConnectModelRequestsTo("");
  ASSERT_FALSE(sent);
  // The error names the address the connection really reached.
  EXPECT_NE(sent.error().Text().find("connected to " + other), std::string::npos) << sent.error().Text();
  // After the connection closes, zero bytes received means nothing of the request, not even its
  // headers, was written.
  ASSERT_TRUE(elsewhere.WaitUntilClosed(1, std::chrono::seconds(5)));
  EXPECT_EQ(elsewhere.BytesReceived(), 0) << "a byte of the request reached the other computer";
}

TEST(ClaudeBaseUrlTest, PlainHttpOnlyForLoopback) {
  struct Case {
    const char* value;
    bool accepted;
  };
  // Plain http is accepted only for loopback, whether written as an IP, as the name localhost or
  // as bracketed IPv6. https is accepted for any host. A host name that merely begins with
  // loopback digits is refused, and so is any other scheme.
  const Case cases[] = {{"http://127.0.0.1:9", true},      {"http://localhost:8080/", true}, {"http://[::1]:80", true},
                        {"https://gateway.example", true}, {"http://api.example.com", false},
                        {"http://127.0.0.1.evil.com", false}, {"ftp://x", false}};
  for (const auto& c : cases) {
    setenv("ANTHROPIC_BASE_URL", c.value, 1);
    EXPECT_EQ(MessagesApiBaseUrl().has_value(), c.accepted) << c.value;
  }
  unsetenv("ANTHROPIC_BASE_URL");
  EXPECT_EQ(*MessagesApiBaseUrl(), "https://api.anthropic.com");
}

TEST(ClaudeStreamParserTest, LinesAreJoinedAcrossReadsAndOnlyCompleteDataLinesCount) {
  ClaudeStreamParser parser;
  // Traced: "wor" comes from the first data line. The ": comment" line is skipped. "data:" with no
  // space is not counted, so IGNORED is absent. The input_json_delta still gives "ld", which makes
  // "world". The later empty stop_reason does not erase end_turn. The blank data line is skipped.
  // The last line has no line feed and is never handed on.
  std::string stream =
      "event: content_block_delta\r\n"
      "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"wor\"}}\r\n"
      ": comment\n"
      "data:{\"type\":\"content_block_delta\",\"delta\":{\"text\":\"IGNORED\"}}\n"
      "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"input_json_delta\",\"text\":\"ld\"}}\n"
      "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}\n"
      "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"\"}}\n"
      "data: \n"
      "data: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"LOST\"}}";  // no final line feed
  // Seven-byte slices cut lines, and CRLF pairs, across reads; each slice must still be accepted.
  for (size_t i = 0; i < stream.size(); i += 7) ASSERT_TRUE(parser.Feed(stream.substr(i, 7)));
  auto result = parser.Finish();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->content, "world");
  EXPECT_EQ(result->terminationReason, "end_turn");
}

TEST(ModelStreamUsageTest, BothDialectsTellTheTokensTheAnswerTook) {
  ClaudeStreamParser messages;
  ASSERT_TRUE(messages.Feed(
      "data: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":1200,"
      "\"cache_read_input_tokens\":34,\"output_tokens\":1}}}\n"
      "data: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"ok\"}}\n"
      "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":56}}\n"));
  auto answer = messages.Finish();
  ASSERT_TRUE(answer);
  // Input tokens add the cache reads: 1200 + 34 = 1234. The output count from message_delta, 56,
  // replaces the 1 from message_start.
  EXPECT_EQ(answer->usage, (domain::models::TokenUsage{1234, 56}));

  ChatCompletionsStreamParser chat;
  ASSERT_TRUE(chat.Feed(
      "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"ok\"},\"finish_reason\":\"stop\"}]}\n"
      "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":900,\"completion_tokens\":12,\"total_tokens\":912}}\n"
      "data: [DONE]\n"));
  auto chatAnswer = chat.Finish();
  ASSERT_TRUE(chatAnswer);
  // In the chat dialect, usage comes from the final chunk with empty choices: 900 prompt tokens
  // and 12 completion tokens.
  EXPECT_EQ(chatAnswer->usage, (domain::models::TokenUsage{900, 12}));

  // A server that says nothing of tokens: none counted.
  ChatCompletionsStreamParser silent;
  ASSERT_TRUE(silent.Feed("data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"ok\"}}]}\ndata: [DONE]\n"));
  EXPECT_EQ(silent.Finish()->usage, (domain::models::TokenUsage{}));
}

TEST(ClaudeStreamParserTest, AnErrorEventFailsTheStreamWithTheServicesOwnWords) {
  struct Case {
    const char* error;
    const char* expected;
  };
  // Error text is built as "type: message", then type alone, then message alone, and "unknown
  // error" when the error is not an object.
  const Case cases[] = {
      {R"({"type":"overloaded_error","message":"Overloaded"})", "overloaded_error: Overloaded"},
      {R"({"type":"api_error"})", "api_error"},
      {R"({"message":"Something broke"})", "Something broke"},
      {R"("not an object")", "unknown error"},
  };
  for (const auto& c : cases) {
    ClaudeStreamParser parser;
    ASSERT_TRUE(parser.Feed("data: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"par\"}}\n"));
    // Feed returns false as soon as the error event arrives. Finish reports that error even though
    // text ("par") came before it.
    EXPECT_FALSE(parser.Feed(std::string("event: error\ndata: {\"type\":\"error\",\"error\":") + c.error + "}\n"));
    auto result = parser.Finish();
    ASSERT_FALSE(result) << c.error;
    EXPECT_EQ(result.error().Text(),
              std::string("the model service reported an error during the answer: ") + c.expected);
  }
}

TEST(ClaudeStreamParserTest, ANonJsonDataLineFailsTheStream) {
  ClaudeStreamParser parser;
  ASSERT_TRUE(parser.Feed("data: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"a\"}}\n"));
  // In this dialect "[DONE]" is not JSON and fails the stream, unlike in the chat-completions
  // parser.
  EXPECT_FALSE(parser.Feed("data: [DONE]\n"));
  EXPECT_FALSE(parser.Finish());
}

TEST_F(ClaudeClientTest, AMalformedStreamFailsTheCall) {
  fake_.Push({.kind = FakeMessagesApi::Answer::Kind::Raw,
              .body = "data: {\"type\":\"content_block_delta\",\"delta\":{\"text\":\"a\"}}\n\ndata: [DONE]\n\n"});
  auto result = NewModelClient(zelk::testing::MemorySettings::WithKey("k"))->SendMessage({{"user", "x"}}, "m");
  ASSERT_FALSE(result);
  // The same failure seen through the client surfaces the JSON library's "parse error" message.
  EXPECT_NE(result.error().Text().find("parse error"), std::string::npos) << result.error().Text();
}

}  // namespace
}  // namespace zelk::infrastructure::external

namespace zelk::infrastructure::external {
namespace {

TEST(ChatCompletionsStreamParserTest, JoinsTheDeltasAndNamesTheStopAsTheMessagesApiDoes) {
  struct Case {
    const char* finish;
    const char* reason;
  };
  // Finish reasons are renamed to the Messages API's words. A null finish_reason, made from the
  // empty case, leaves the reason empty.
  const Case cases[] = {{"stop", "end_turn"}, {"length", "max_tokens"}, {"content_filter", "refusal"}, {"", ""}};
  for (const auto& c : cases) {
    ChatCompletionsStreamParser parser;
    std::string finish = *c.finish ? std::string("\"") + c.finish + "\"" : "null";
    // The keep-alive comment and the blank line are skipped. "data:" without a space is accepted
    // here, and the chunk after [DONE] is ignored.
    std::string stream =
        "data: {\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\",\"content\":\"\"},\"finish_reason\":null}]}\n"
        ": keep-alive\n\n"
        "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"こん\"}}]}\r\n"
        "data:{\"choices\":[{\"index\":0,\"delta\":{\"content\":\"にちは\"}}]}\n"
        "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":" +
        finish +
        "}]}\n"
        "data: [DONE]\n"
        "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"AFTER\"}}]}\n";
    // Five-byte slices split the three-byte UTF-8 characters, so bytes must be joined across reads
    // before the JSON is parsed.
    for (size_t i = 0; i < stream.size(); i += 5) ASSERT_TRUE(parser.Feed(stream.substr(i, 5)));
    auto result = parser.Finish();
    ASSERT_TRUE(result) << c.finish;
    EXPECT_EQ(result->content, "こんにちは");
    EXPECT_EQ(result->terminationReason, c.reason);
  }
}

TEST(ChatCompletionsStreamParserTest, AnErrorChunkOrANonJsonLineFailsTheStream) {
  ChatCompletionsStreamParser errors;
  // An error chunk fails with "code: message" in the same wording as the Messages parser.
  EXPECT_FALSE(errors.Feed("data: {\"error\":{\"message\":\"out of memory\",\"code\":\"server_error\"}}\n"));
  ASSERT_FALSE(errors.Finish());
  // A second Finish gives the same error again.
  EXPECT_EQ(errors.Finish().error().Text(),
            "the model service reported an error during the answer: server_error: out of memory");
  ChatCompletionsStreamParser broken;
  EXPECT_FALSE(broken.Feed("data: {not json}\n"));
  EXPECT_FALSE(broken.Finish());
}

TEST(ChatCompletionsRequestTest, TheSystemPromptIsTheFirstMessage) {
  auto body = BuildChatCompletionsRequestBody({{"user", "a"}, {"assistant", "b"}}, "be brief", "llama3.1");
  ASSERT_TRUE(body);
  // The system prompt becomes a leading message with role system. stream_options asks for the
  // usage chunk that the usage test reads.
  EXPECT_EQ(*body,
            R"({"model":"llama3.1","messages":[{"role":"system","content":"be brief"},{"role":"user","content":"a"},)"
            R"({"role":"assistant","content":"b"}],"max_tokens":8192,"stream":true,)"
            R"("stream_options":{"include_usage":true}})");
  // An empty system prompt adds no message, and the fourth argument replaces the default 8192
  // max_tokens.
  auto plain = BuildChatCompletionsRequestBody({{"user", "a"}}, "", "m", 16);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, R"({"model":"m","messages":[{"role":"user","content":"a"}],"max_tokens":16,"stream":true,)"
                    R"("stream_options":{"include_usage":true}})");
}

TEST(ServerAddressTest, HttpsAnywhereHttpOnlyForThisComputerOrWithoutAKey) {
  struct Case {
    const char* address;
    bool withKey;
    bool accepted;
  };
  const Case cases[] = {
      {"https://api.example.com/v1", true, true},
      {"https://[2001:db8::1]:8443/v1", true, true},
      {"http://127.0.0.1:11434/v1", true, true},
      {"http://localhost:8080/v1", true, true},
      {"http://[::1]:1234/v1", true, true},
      {"http://192.0.2.7:8000/v1", true, false},
      {"http://192.0.2.7:8000/v1", false, true},
      {"http://model.example/v1", true, false},
      {"127.0.0.1:11434/v1", false, false},
      {"http:///v1", false, false},
      {"http://host name/v1", false, false},
      {"http://127.0.0.1:0/v1", false, false},
      {"http://127.0.0.1:11434/v1?x=1", false, false},
      {"http://user:pw@127.0.0.1/v1", false, false},
      {"http://127.0.0.1:11434v1", false, false},
      // Forms other readers take for loopback: with a key, never.
      {"http://0127.0.0.1:8080/v1", true, false},
      {"http://127.1:8080/v1", true, false},
      {"http://2130706433/v1", true, false},
      {"http://0x7f000001/v1", true, false},
      {"http://[::ffff:127.0.0.1]/v1", true, false},
      {"http://127.0.0.2:8080/v1", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(domain::services::CheckServerAddress(c.address, c.withKey).has_value(), c.accepted)
        << c.address << (c.withKey ? " with a key" : " without a key");
  }
}

TEST(ModelSettingsTest, DefaultsBecomeEmptySoTheFileKeepsItsOldForm) {
  domain::models::ModelConfig config{.apiKey = "k",
                                      .provider = " anthropic ",
                                      .model = "claude-sonnet-4-20250514",
                                      .baseUrl = "https://api.anthropic.com//"};
  domain::services::NormalizeModelSettings(config);
  // Every field but the key was cleared: the provider once trimmed, the model, and the base URL
  // once its slashes were stripped.
  EXPECT_EQ(config, (domain::models::ModelConfig{.apiKey = "k"}));
  domain::models::ModelConfig local{.provider = "openai-compatible", .model = "claude-sonnet-4-20250514",
                                     .baseUrl = "http://127.0.0.1:11434/v1/"};
  domain::services::NormalizeModelSettings(local);
  // For openai-compatible the model is kept as given, while the base URL still loses its trailing
  // slash.
  EXPECT_EQ(local.model, "claude-sonnet-4-20250514");  // a local server may serve any name
  EXPECT_EQ(local.baseUrl, "http://127.0.0.1:11434/v1");
  // openai-compatible settings with an address but no model are refused, and so is an unknown
  // provider.
  EXPECT_FALSE(domain::services::CheckModelSettings({.provider = "openai-compatible", .baseUrl = "http://127.0.0.1/v1"}));
  EXPECT_FALSE(domain::services::CheckModelSettings({.provider = "other"}));
}

}  // namespace
}  // namespace zelk::infrastructure::external
