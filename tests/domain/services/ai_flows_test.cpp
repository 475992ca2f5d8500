/*
 * Tests the timeline chat flows against a fake messages API. Generation asks the model for a whole
 * timeline in a json code block, and editing asks for a JSON Patch in a json-patch block. Each
 * answer is extracted and validated, and on failure it is retried with the whole conversation, up
 * to three attempts. Fixture tests point the model client at the fake through an environment
 * variable, queue answers in order and then inspect the requests the fake recorded. The debug log
 * repository, JSON Patch application, the patch schema and code-block extraction are also tested
 * on their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "backend/domain/services/timeline_chat.h"
#include "backend/domain/services/json_patch.h"
#include "backend/infrastructure/external/claude.h"
#include "backend/infrastructure/repository/debug_log_repository.h"
#include "backend/prompts/prompts.h"
#include "tests/fakes/fake_messages_api.h"
#include "tests/support/memory_settings.h"
#include "tests/support/session_fixture.h"
#include "tests/support/timeline_fixtures.h"

namespace zelk::domain::services {
namespace {

using nlohmann::json;
using zelk::fakes::FakeMessagesApi;
using namespace zelk::testing;

class AiFlowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the model client at the fake server through the environment and clears the debug log
    // setting. It then builds the chat over the session fixture's timeline, resources and project
    // settings.
    setenv("ANTHROPIC_BASE_URL", fake_.BaseUrl().c_str(), 1);
    unsetenv("DEBUG_LOG_PROMPTS");
    chat_ = std::make_shared<TimelineChat>(infrastructure::external::NewModelClient(MemorySettings::WithKey("sk-test")),
                                         f_.timeline, f_.resources, f_.projectSettings,
                                         infrastructure::repository::NewDebugLogRepository());
  }
  void TearDown() override {
    // Clearing both variables keeps them from leaking into later tests.
    unsetenv("ANTHROPIC_BASE_URL");
    unsetenv("DEBUG_LOG_PROMPTS");
  }
  // Returns the messages array of the request the fake received at the given index, counted in
  // send order.
  json RequestMessages(size_t index) { return json::parse(fake_.Requests().at(index).body)["messages"]; }
  // Writes the events as the session's stored timeline.json, which editing reads as its current
  // timeline.
  void StoreTimeline(const json& events) { WriteFile(f_.folder + "/timeline.json", TimelineJson(events)); }

  FakeMessagesApi fake_;
  SessionFixture f_;
  std::shared_ptr<TimelineChat> chat_;
};

TEST_F(AiFlowsTest, GenerationAcceptsAValidAnswerAtOnce) {
  // A single valid answer ends generation after one request and leaves the chat history empty.
  fake_.PushText(Fenced("json", TimelineJson(json::array({SpeechEventJson("こんにちは", "a")}))));
  auto timeline = chat_->GenerateTimeline("a greeting");
  ASSERT_TRUE(timeline) << timeline.error().Text();
  EXPECT_EQ(timeline->timeline[0].text2speech->text, "こんにちは");
  auto request = json::parse(fake_.Requests()[0].body);
  EXPECT_EQ(request["model"], "claude-sonnet-4-20250514");
  EXPECT_EQ(request["system"], prompts::kGenerationSystemPrompt);
  std::string prompt = request["messages"][0]["content"];
  // The prompt embeds the schema in a json block and the user's description under its own heading.
  EXPECT_NE(prompt.find("```json\ntype: object\n"), std::string::npos);
  EXPECT_NE(prompt.find("## Timeline Description\n\na greeting"), std::string::npos);
  EXPECT_TRUE(chat_->GetHistory().empty());
}

TEST_F(AiFlowsTest, GenerationWithoutALowerCaseJsonBlockEndsAtOnce) {
  // An upper-case label, an empty label and a missing closing fence are each refused without a
  // retry, hence one request per call.
  for (const std::string& answer : {Fenced("JSON", "{\"timeline\":[]}"), Fenced("", "{\"timeline\":[]}"),
                                    std::string("```json\n{\"timeline\":[]}")}) {
    fake_.PushText(answer);
    auto timeline = chat_->GenerateTimeline("x");
    ASSERT_FALSE(timeline);
    EXPECT_EQ(timeline.error().Text(), "failed to extract JSON from response: no JSON code block found in response");
  }
  EXPECT_EQ(fake_.Requests().size(), 3u);
}

TEST_F(AiFlowsTest, AnAnswerThatDidNotEndNaturallyEndsTheRequestWithItsReason) {
  struct Case {
    const char* stopReason;
    const char* expected;
  };
  const Case cases[] = {
      {"max_tokens", "the model's answer was cut off at its output token limit (stop_reason max_tokens)"},
      {"refusal", "the model declined to answer (stop_reason refusal)"},
  };
  StoreTimeline(json::array({TextEventJson("hello")}));
  for (const auto& c : cases) {
    // A complete-looking block: the stop reason alone decides.
    fake_.PushText(Fenced("json", TimelineJson(json::array())), c.stopReason);
    auto generated = chat_->GenerateTimeline("x");
    ASSERT_FALSE(generated) << c.stopReason;
    EXPECT_EQ(generated.error().Text(), c.expected);
    fake_.PushText(Fenced("json-patch", "[]"), c.stopReason);
    auto edited = chat_->EditTimeline("x");
    ASSERT_FALSE(edited) << c.stopReason;
    EXPECT_EQ(edited.error().Text(), c.expected);
  }
  // Each case sends two requests, one per flow, and no retries: an answer that was cut off or
  // declined ends the request.
  EXPECT_EQ(fake_.Requests().size(), 4u);
}

TEST_F(AiFlowsTest, GenerationRetriesValidationFailuresWithTheWholeConversation) {
  json missing = SpeechEventJson("x", "a");
  // A speech event without its speaker fails schema validation and forces one retry.
  missing["text2speech"].erase("speaker");
  std::string first = Fenced("json", TimelineJson(json::array({missing})));
  fake_.PushText(first);
  fake_.PushText(Fenced("json", TimelineJson(json::array({SpeechEventJson("x", "a")}))));
  auto timeline = chat_->GenerateTimeline("x");
  ASSERT_TRUE(timeline) << timeline.error().Text();
  json messages = RequestMessages(1);
  // The retry resends the first prompt, then the rejected answer as an assistant message, then a
  // new user message with the validation error.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1]["role"], "assistant");
  EXPECT_EQ(messages[1]["content"], first);
  std::string retry = messages[2]["content"];
  EXPECT_NE(retry.find("## Validation Error Details\n\n```\nJSON schema validation failed: "), std::string::npos);
  EXPECT_NE(retry.find("speaker"), std::string::npos);
}

TEST_F(AiFlowsTest, ThreeFailedValidationsEndTheGeneration) {
  // A bare video event fails validation on every attempt.
  for (int i = 0; i < 3; ++i) fake_.PushText(Fenced("json", R"({"timeline":[{"type":"video"}]})"));
  auto timeline = chat_->GenerateTimeline("x");
  ASSERT_FALSE(timeline);
  // The rfind at position 0 checks that the error starts with this prefix.
  EXPECT_EQ(timeline.error().Text().rfind("validation failed after 3 attempts: JSON schema validation failed: ", 0), 0u);
  EXPECT_EQ(fake_.Requests().size(), 3u);
  // The third request holds five messages: the prompt, then two pairs of a rejected answer and its
  // error.
  EXPECT_EQ(RequestMessages(2).size(), 5u);
}

TEST_F(AiFlowsTest, DebugLogRecordsPromptsAndAnswersInOrder) {
  // The log creates this folder, which does not exist yet.
  std::string folder = f_.root / "debug/prompts";
  setenv("DEBUG_LOG_PROMPTS", folder.c_str(), 1);
  fake_.PushText(Fenced("json", R"({"timeline":[{"type":"video"}]})"));
  fake_.PushText(Fenced("json", R"({"timeline":[]})"));
  ASSERT_TRUE(chat_->GenerateTimeline("x"));
  std::vector<std::string> kinds;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::string name = file.filename();
    kinds.push_back(name.substr(name.rfind('-') + 1));
    // Each record file is readable and writable by its owner only.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // Every record is kept, in the order made: the first prompt, its answer, the
  // retry prompt, the first prompt again and the second answer.
  EXPECT_EQ(kinds, (std::vector<std::string>{"request.md", "response.md", "request.md", "request.md", "response.md"}));
  // A folder the log creates is made accessible to its owner only.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(AiFlowsTest, DebugLogKeepsRecordsOfOneMillisecondAndTheFolderPermissions) {
  std::string folder = f_.root / "shared-debug";
  std::filesystem::create_directories(folder);
  // The folder already exists with group and others read and execute bits, and the log must leave
  // them as they are.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  setenv("DEBUG_LOG_PROMPTS", folder.c_str(), 1);
  auto log = infrastructure::repository::NewDebugLogRepository();
  // Far more records than milliseconds pass: many share one.
  constexpr int kRecords = 50;
  for (int i = 0; i < kRecords; ++i) ASSERT_TRUE(log->SavePromptRequest("record " + std::to_string(i)));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), static_cast<size_t>(kRecords));
  // Sorted names follow the write order, so record i is the i-th file even when many records share
  // a millisecond.
  for (int i = 0; i < kRecords; ++i) EXPECT_EQ(ReadFile(files[i]), "record " + std::to_string(i));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                std::filesystem::perms::others_exec);
}

TEST_F(AiFlowsTest, DebugLogNamesSortInTheOrderRecordsWereMadeWhateverTheirKind) {
  // A request and a response of one millisecond: "request" sorts before
  // "response", so the names must not share the millisecond.
  std::string folder = f_.root / "interleaved";
  setenv("DEBUG_LOG_PROMPTS", folder.c_str(), 1);
  auto log = infrastructure::repository::NewDebugLogRepository();
  constexpr int kPairs = 30;
  for (int i = 0; i < kPairs; ++i) {
    // Each response is written just before a request, so names ordered by kind within one
    // millisecond would come out swapped.
    ASSERT_TRUE(log->SavePromptResponse("answer " + std::to_string(i)));
    ASSERT_TRUE(log->SavePromptRequest("prompt " + std::to_string(i)));
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), static_cast<size_t>(2 * kPairs));
  for (int i = 0; i < kPairs; ++i) {
    // Even-numbered files must hold the answers and odd-numbered ones the prompts, in exactly the
    // order written.
    EXPECT_EQ(ReadFile(files[2 * i]), "answer " + std::to_string(i)) << files[2 * i];
    EXPECT_EQ(ReadFile(files[2 * i + 1]), "prompt " + std::to_string(i)) << files[2 * i + 1];
  }
}

TEST_F(AiFlowsTest, EditingAppliesAPatchAndRetriesEveryFailureKind) {
  // Three events are stored. The first answer patches index 5, which does not exist; the second
  // uses the wrong fence label; the third succeeds.
  StoreTimeline(json::array({ImageEventJson("r1"), TextEventJson("a"), TextEventJson("b")}));
  fake_.PushText(Fenced("json-patch", R"([{"op":"replace","path":"/timeline/5/text/content","value":"x"}])"));
  fake_.PushText(Fenced("json", R"([{"op":"remove","path":"/timeline/0"}])"));
  fake_.PushText(Fenced("json-patch", R"([{"op":"replace","path":"/timeline/0/image/startTime","value":"00:00:10.000"}])"));
  auto timeline = chat_->EditTimeline("move the picture");
  ASSERT_TRUE(timeline) << timeline.error().Text();
  EXPECT_EQ(timeline->timeline[0].image->startTime.String(), "00:00:10.000");
  json second = RequestMessages(1);
  ASSERT_EQ(second.size(), 3u);
  // The second request carries the first retry, which names the failed operation's index, its op
  // and its path.
  std::string retry = second[2]["content"];
  EXPECT_NE(retry.find("JSON Patch application failed: operation 0 (replace /timeline/5/text/content): "),
            std::string::npos)
      << retry;
  // The fifth message of the third request is the second retry, sent because no json-patch block
  // was found.
  std::string third = RequestMessages(2)[4]["content"];
  EXPECT_NE(third.find("JSON Patch extraction failed: no JSON Patch code block found in response"), std::string::npos);
  EXPECT_EQ(json::parse(fake_.Requests()[0].body)["system"], prompts::kEditingSystemPrompt);
}

TEST_F(AiFlowsTest, EditingEndsWithTheLastKindsError) {
  StoreTimeline(json::array({ImageEventJson("r1")}));
  fake_.PushText("no block at all");
  // The three failures are of different kinds: no block, a remove carrying a foreign value key,
  // and an added video event that fails validation. The final error comes from the last kind.
  fake_.PushText(Fenced("json-patch", R"([{"op":"remove","path":"/timeline/0","value":1}])"));
  fake_.PushText(Fenced("json-patch", R"([{"op":"add","path":"/timeline/-","value":{"type":"video"}}])"));
  auto timeline = chat_->EditTimeline("x");
  ASSERT_FALSE(timeline);
  EXPECT_EQ(timeline.error().Text().rfind("timeline validation failed after 3 attempts: JSON schema validation failed: ", 0),
            0u)
      << timeline.error().Text();
  std::string second_retry = RequestMessages(2)[4]["content"];
  // The second retry reports the patch schema failure caused by the extra value key.
  EXPECT_NE(second_retry.find("JSON Patch format validation failed: JSON Patch schema validation failed: "),
            std::string::npos);
}

TEST_F(AiFlowsTest, NegativeIndexRemovesTheLastEvent) {
  StoreTimeline(json::array({ImageEventJson("r1"), TextEventJson("last")}));
  // Index -1 names the last element of the array.
  fake_.PushText(Fenced("json-patch", R"([{"op":"remove","path":"/timeline/-1"}])"));
  auto timeline = chat_->EditTimeline("drop the last one");
  ASSERT_TRUE(timeline) << timeline.error().Text();
  ASSERT_EQ(timeline->timeline.size(), 1u);
  EXPECT_EQ(timeline->timeline[0].type, "image");
}

// No timeline was stored, so parsing the current timeline fails on every attempt.
TEST_F(AiFlowsTest, EditingWithoutATimelineFailsValidationThreeTimes) {
  for (int i = 0; i < 3; ++i) fake_.PushText(Fenced("json-patch", R"([{"op":"add","path":"/timeline/-","value":{}}])"));
  auto timeline = chat_->EditTimeline("x");
  ASSERT_FALSE(timeline);
  EXPECT_EQ(timeline.error().Text().rfind("timeline validation failed after 3 attempts: failed to parse JSON: ", 0), 0u)
      << timeline.error().Text();
  std::string prompt = RequestMessages(0)[0]["content"];
  // The prompt shows an empty json block in place of the missing timeline.
  EXPECT_NE(prompt.find("## Current Timeline (timeline.json)\n\n```json\n\n```"), std::string::npos);
}

TEST_F(AiFlowsTest, UserTextIsDataNotTemplateSyntax) {
  fake_.PushText(Fenced("json", R"({"timeline":[]})"));
  ASSERT_TRUE(chat_->GenerateTimeline("show {{ .Schema }} and ``` fences"));
  std::string prompt = RequestMessages(0)[0]["content"];
  // Template markers and a fence in the description reach the prompt verbatim.
  EXPECT_NE(prompt.find("show {{ .Schema }} and ``` fences"), std::string::npos);
}

TEST(JsonPatchTest, OperationsApplyInOrderAllOrNothing) {
  const std::string document = R"({"a":[1,2,3],"o":{"k":"v"}})";
  struct Case {
    const char* patch;
    const char* result;  // nullptr: fails
    const char* error_fragment;
  };
  // Negative indices count from the end. In add, -1 appends after the last element and -2 inserts
  // before it; in replace and remove, -1 is the last element. A failing patch returns an error,
  // not a partly applied document.
  const Case cases[] = {
      {R"([{"op":"add","path":"/a/-","value":4}])", R"({"a":[1,2,3,4],"o":{"k":"v"}})", ""},
      {R"([{"op":"add","path":"/a/-1","value":9}])", R"({"a":[1,2,3,9],"o":{"k":"v"}})", ""},
      {R"([{"op":"add","path":"/a/-2","value":9}])", R"({"a":[1,2,9,3],"o":{"k":"v"}})", ""},
      {R"([{"op":"add","path":"/a/0","value":0}])", R"({"a":[0,1,2,3],"o":{"k":"v"}})", ""},
      {R"([{"op":"replace","path":"/a/-1","value":7}])", R"({"a":[1,2,7],"o":{"k":"v"}})", ""},
      {R"([{"op":"remove","path":"/o/k"}])", R"({"a":[1,2,3],"o":{}})", ""},
      {R"([{"op":"move","from":"/o/k","path":"/o/m"}])", R"({"a":[1,2,3],"o":{"m":"v"}})", ""},
      {R"([{"op":"copy","from":"/a/0","path":"/o/c"}])", R"({"a":[1,2,3],"o":{"k":"v","c":1}})", ""},
      {R"([{"op":"test","path":"/o/k","value":"v"},{"op":"remove","path":"/a/1"}])", R"({"a":[1,3],"o":{"k":"v"}})", ""},
      {R"([{"op":"remove","path":"/a/0"},{"op":"test","path":"/o/k","value":"w"}])", nullptr, "operation 1 (test /o/k): test failed"},
      // Members in another order are the same object; arrays keep their order.
      {R"([{"op":"test","path":"","value":{"o":{"k":"v"},"a":[1,2,3]}}])", R"({"a":[1,2,3],"o":{"k":"v"}})", ""},
      {R"([{"op":"test","path":"/a","value":[1.0,2,3]}])", R"({"a":[1,2,3],"o":{"k":"v"}})", ""},
      {R"([{"op":"test","path":"/a","value":[3,2,1]}])", nullptr, "test failed"},
      {R"([{"op":"test","path":"/o","value":{"k":"v","x":null}}])", nullptr, "test failed"},
      {R"([{"op":"replace","path":"/a/3","value":0}])", nullptr, "index 3 is out of range (the array has 3 elements)"},
      {R"([{"op":"remove","path":"/a/-4"}])", nullptr, "out of range"},
      {R"([{"op":"add","path":"/a/5","value":0}])", nullptr, "out of range"},
      {R"([{"op":"remove","path":"/missing"}])", nullptr, "does not exist"},
      {R"([{"op":"move","from":"/o","path":"/o/inner"}])", nullptr, "into itself"},
      {R"([{"op":"frobnicate","path":"/a"}])", nullptr, "Unexpected kind: frobnicate"},
  };
  for (const auto& c : cases) {
    auto patch = JSONPatch::Decode(c.patch);
    ASSERT_TRUE(patch) << c.patch;
    auto result = (*patch)->Apply(document);
    if (c.result) {
      ASSERT_TRUE(result) << c.patch << ": " << result.error().Text();
      EXPECT_EQ(*result, c.result) << c.patch;
    } else {
      ASSERT_FALSE(result) << c.patch;
      EXPECT_NE(result.error().Text().find(c.error_fragment), std::string::npos) << result.error().Text();
    }
  }
  // An empty patch returns the document as given, even an empty text that is not JSON.
  EXPECT_EQ(*(*JSONPatch::Decode("[]"))->Apply(""), "");
}

TEST(JsonPatchTest, SchemaRefusesOperationsWithForeignKeys) {
  EXPECT_TRUE(validateJSONPatch(R"([{"op":"add","path":"/a","value":null}])"));
  // A value key is allowed on add; a value on remove or a from on add is a foreign key.
  auto extra = validateJSONPatch(R"([{"op":"remove","path":"/a","value":1}])");
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error().Text().rfind("JSON Patch schema validation failed: ", 0), 0u);
  EXPECT_FALSE(validateJSONPatch(R"([{"op":"add","path":"/a","from":"/b","value":1}])"));
  // A single operation not wrapped in an array is refused.
  EXPECT_FALSE(validateJSONPatch(R"({"op":"add"})"));
  auto broken = validateJSONPatch("[");
  ASSERT_FALSE(broken);
  // Input that does not parse fails before schema validation, with its own prefix.
  EXPECT_EQ(broken.error().Text().rfind("failed to parse JSON Patch: ", 0), 0u);
}

TEST(JsonPatchTest, PathsAreCheckedByTheirPatternWhateverTheirLength) {
  // A path's pattern is tried on texts of a sane length, with its meaning
  // kept; a path of 100,000 characters is refused (it used to exhaust the
  // stack of the regular-expression engine and end the program).
  struct Case {
    std::string path;
    bool valid;
  };
  // The escapes ~0 and ~1 are allowed and ~2 is not, and a path must be empty or start with a
  // slash.
  const Case cases[] = {
      {"/timeline/0/image/startTime", true},
      {"", true},
      {"/a~1b/~0c", true},
      {"a/b", false},
      {"/a~2", false},
      {"/" + std::string(1000, 'x'), true},
      {"/" + std::string(100000, 'x'), false},
      {std::string(100000, '/'), false},
  };
  for (const auto& c : cases) {
    auto result = validateJSONPatch(R"([{"op":"remove","path":")" + c.path + R"("}])");
    EXPECT_EQ(static_cast<bool>(result), c.valid) << c.path.substr(0, 40) << " (" << c.path.size() << ")";
    // Every refusal must come from the pattern keyword, not from some other check.
    if (!c.valid && result.error().Text().find("keyword pattern") == std::string::npos) {
      ADD_FAILURE() << result.error().Text().substr(0, 300);
    }
  }
}

TEST(ExtractionTest, LabelsMustMatchExactly) {
  // Only a fence labelled exactly json counts, and the first such block wins. Spaces after the
  // label and around the content are trimmed.
  EXPECT_EQ(*extractJSONFromResponse("x\n```json  \n\n  {\"a\":1}  \n```\n```json\n{}\n```"), "{\"a\":1}");
  EXPECT_FALSE(extractJSONFromResponse("```json-patch\n[]\n```"));
  // When looking for a json block, a json-patch block is skipped.
  EXPECT_EQ(*extractJSONFromResponse("```json-patch\n[]\n```\n```json\n{}\n```"), "{}");
  EXPECT_EQ(*extractJSONPatchFromResponse("```json-patch\n[1]\n```"), "[1]");
  EXPECT_FALSE(extractJSONPatchFromResponse("```json\n[1]\n```"));
  // The fences must stand on their own lines; a block written inline is not found.
  EXPECT_FALSE(extractJSONPatchFromResponse("```json-patch [1]```"));
}

}  // namespace
}  // namespace zelk::domain::services
