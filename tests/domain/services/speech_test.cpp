/*
 * Tests the VoiceVox HTTP client against a fake engine, then Text2SpeechServiceImpl and the
 * timeline completion, generation and editing use cases over a SessionFixture. SetUp points the
 * model client at a fake messages API through an environment variable. A line goes through
 * GenerateAudio, which picks and stores a style for its label, queries and synthesises the speech,
 * measures its length with ffprobe, saves a wav under resources/audio and adds a resource.
 * Completion voices the text2speech events and then asks the chat for a JSON patch that re-times
 * the timeline. The use cases announce the changed documents through the emitter, and the tests
 * check the engine requests, the stored documents and the order of those announcements.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "backend/base/wav.h"
#include "backend/domain/services/text2speech_service.h"
#include "backend/domain/services/timeline_chat.h"
#include "backend/domain/services/timeline_completion_service.h"
#include "backend/infrastructure/external/builtin_voice.h"
#include "backend/infrastructure/external/claude.h"
#include "backend/infrastructure/external/speech_server_client.h"
#include "backend/infrastructure/external/voicevox_client.h"
#include "backend/infrastructure/repository/debug_log_repository.h"
#include "backend/usecase/ai_timeline_use_cases.h"
#include "tests/fakes/fake_messages_api.h"
#include "tests/fakes/fake_voicevox.h"
#include "tests/support/memory_settings.h"
#include "tests/support/session_fixture.h"
#include "tests/support/timeline_fixtures.h"

namespace zelk {
namespace {

using nlohmann::json;
using namespace zelk::testing;
using domain::services::Text2SpeechServiceImpl;
using fakes::FakeMessagesApi;
using fakes::FakeVoiceVox;

// A Japanese line of `count` characters (a Latin one goes to another engine).
std::string Kana(size_t count, const std::string& kana = "あ") {
  // Repeats kana count times, so with the default single character the line is count characters
  // long. The tests below rely on the fake engine's length following the characters: 12 characters
  // give 3000 ms at speed 1.
  std::string text;
  for (size_t i = 0; i < count; ++i) text += kana;
  return text;
}

// Default application settings with a test model key and the given engine address. An empty host
// means the engine is not configured (see the failure test).
std::shared_ptr<MemorySettings> EngineSettings(const std::string& host, int port) {
  auto settings = domain::models::DefaultAppSettings();
  settings.claude.apiKey = "sk-test";
  settings.voicevox.host = host;
  settings.voicevox.port = port;
  return std::make_shared<MemorySettings>(settings);
}

// Undoes form encoding so the query can be compared with the original text: '+' becomes a space
// and each %XX becomes one byte, which rebuilds multibyte UTF-8 byte by byte. std::stoi throws on
// non-hex digits.
std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') out.push_back(' ');
    else if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else out.push_back(text[i]);
  }
  return out;
}

TEST(VoiceVoxClientTest, QueryHoldsSpeakerThenTextAndTheQueryReachesSynthesisUnchanged) {
  FakeVoiceVox engine;
  auto client = infrastructure::external::NewVoiceVoxClient(EngineSettings("127.0.0.1", engine.Port()));
  // The text carries spaces, an ampersand and non-ASCII characters, which must be encoded instead
  // of breaking the query apart.
  auto query = client->AudioQuery("こんにちは 世界 & more", 3);
  ASSERT_TRUE(query) << query.error().Text();
  auto wav = client->Synthesis(*query, 3);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->substr(0, 4), "RIFF");
  auto requests = engine.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/audio_query");
  // The speaker comes before the text. "speaker=3&text=" is 15 characters, hence substr(15).
  EXPECT_EQ(requests[0].query.rfind("speaker=3&text=", 0), 0u) << requests[0].query;
  EXPECT_EQ(UrlDecode(requests[0].query.substr(15)), "こんにちは 世界 & more");
  // The audio_query call sends no body, yet the check expects a JSON content type on it.
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[0].contentType, "application/json");
  EXPECT_EQ(requests[1].query, "speaker=3");
  // Synthesis must send the returned query back unchanged as its body.
  EXPECT_EQ(requests[1].body, *query);
}

TEST(VoiceVoxClientTest, FailuresCarryTheirMessages) {
  FakeVoiceVox engine;
  auto client = infrastructure::external::NewVoiceVoxClient(EngineSettings("127.0.0.1", engine.Port()));
  // The fake answers status 500 for style 7. The message must carry the address, the status and
  // the engine's own body.
  engine.FailSpeaker(7);
  auto failed = client->AudioQuery("x", 7);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "音声クエリ生成に失敗しました (http://127.0.0.1:" + std::to_string(engine.Port()) +
                                       ", status: 500): {\"detail\":\"speaker failed\"}");

  // With an empty host, both calls fail before any request is made.
  auto empty = infrastructure::external::NewVoiceVoxClient(EngineSettings("", engine.Port()));
  auto none = empty->AudioQuery("x", 1);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "VoiceVoxホストが設定されていません");
  EXPECT_FALSE(empty->Synthesis("{}", 1));

  // Hosts with a path, user info, a space, a query or an unclosed bracket are refused while the
  // request is built.
  for (const char* host : {"evil.com/x", "user@host", "a b", "host?x=1", "[::1"}) {
    auto bad = infrastructure::external::NewVoiceVoxClient(EngineSettings(host, engine.Port()))->AudioQuery("x", 1);
    ASSERT_FALSE(bad) << host;
    EXPECT_EQ(bad.error().Text().rfind("リクエスト作成に失敗しました: ", 0), 0u) << bad.error().Text();
  }
  // Only the speaker-7 query ever reached the engine. None of the refused hosts caused a request.
  EXPECT_EQ(engine.Requests().size(), 1u);

  auto unreachable = infrastructure::external::NewVoiceVoxClient(EngineSettings("127.0.0.1", 1))->AudioQuery("x", 1);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().Text().rfind("VoiceVoxエンジンへの接続に失敗しました (http://127.0.0.1:1): ", 0), 0u);
}

TEST(VoiceVoxClientTest, ASilentEngineIsCutOffByTheTimeLimit) {
  FakeVoiceVox engine;
  engine.Delay(std::chrono::milliseconds(1500));
  // The 300 ms limit is far below the fake's 1500 ms delay, so the call fails with the
  // connection-failure message instead of waiting for the answer.
  auto client = infrastructure::external::NewVoiceVoxClient(EngineSettings("127.0.0.1", engine.Port()),
                                                            std::chrono::milliseconds(300));
  auto result = client->AudioQuery("x", 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text().rfind("VoiceVoxエンジンへの接続に失敗しました", 0), 0u);
}

class SpeechTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must be set before NewModelClient below. TearDown removes it so the variable does not
    // leak into other tests.
    setenv("ANTHROPIC_BASE_URL", messages_.BaseUrl().c_str(), 1);
    settings_ = EngineSettings("127.0.0.1", engine_.Port());
    speech_ = NewSpeech();
    chat_ = domain::services::NewTimelineChat(infrastructure::external::NewModelClient(settings_), f_.timeline,
                                            f_.resources, f_.projectSettings,
                                            infrastructure::repository::NewDebugLogRepository());
    completion_ = std::make_shared<domain::services::TimelineCompletionServiceImpl>(f_.timeline, speech_, chat_,
                                                                                    f_.emitter, f_.lock);
  }
  void TearDown() override { unsetenv("ANTHROPIC_BASE_URL"); }
  // A speech service of its own over the session's documents, as a second
  // run of the program would have.
  std::shared_ptr<Text2SpeechServiceImpl> NewSpeech() {
    // Only the VoiceVox client is passed. No speech-server client or built-in voice is given.
    return std::make_shared<Text2SpeechServiceImpl>(infrastructure::external::NewVoiceVoxClient(settings_),
                                                    f_.resources, f_.projectSettings, f_.provider, f_.emitter, f_.uuid,
                                                    f_.lock);
  }
  domain::models::Text2SpeechEvent Line(const std::string& speaker, const std::string& text = "こんにちは") {
    return {.text = text,
            .speaker = speaker,
            .startTime = *domain::TimeFormat::NewTimeFormat("00:00:01.0"),
            .endTime = *domain::TimeFormat::NewTimeFormat("00:00:02.0")};
  }
  // The style each voiced line was synthesised in, in order.
  std::vector<int> SynthesisedStyles() {
    // Covers every request the fake engine has received since it started, keeping only the styles
    // of the /synthesis calls.
    std::vector<int> styles;
    for (const auto& request : engine_.Requests()) {
      if (request.path == "/synthesis") styles.push_back(request.speaker);
    }
    return styles;
  }
  usecase::AITimelineDependencies Dependencies() {
    // The order of these fields must match AITimelineDependencies.
    return {chat_, f_.provider, f_.emitter, f_.resources, f_.projectSettings, f_.timeline, completion_, f_.lock};
  }
  domain::models::TimelineData Stored() { return **f_.timeline->Load(); }
  // Leaves out the progress events, whose names start with "aiProgress", so only document
  // announcements are compared.
  std::vector<std::string> DocumentEvents() {
    std::vector<std::string> names;
    for (const auto& name : f_.emitter->Names()) {
      if (name.rfind("aiProgress", 0) != 0) names.push_back(name);
    }
    return names;
  }

  FakeMessagesApi messages_;
  FakeVoiceVox engine_;
  SessionFixture f_;
  std::shared_ptr<MemorySettings> settings_;
  std::shared_ptr<Text2SpeechServiceImpl> speech_;
  std::shared_ptr<domain::services::Chat> chat_;
  std::shared_ptr<domain::services::TimelineCompletionServiceImpl> completion_;
};

TEST_F(SpeechTest, EachLabelSpeaksInItsStoredVoiceOrTheFirstFreeStyleWhichIsStored) {
  struct Case {
    const char* what;
    std::map<std::string, domain::models::VoiceSettings> stored;
    std::vector<std::string> labels;  // voiced in this order
    std::vector<int> styles;          // the styles synthesised
  };
  // The engine lists its styles as 2, 0, 3, 1.
  const Case cases[] = {
      {"new labels take the engine's styles in its order", {}, {"A", "B", "A", "a"}, {2, 0, 2, 3}},
      {"a stored voice is used, and not given to another label", {{"narrator", {.styleId = 0}}},
       {"guide", "narrator"}, {2, 0}},
      {"a stored voice may be any style", {{"B", {.styleId = 3}}}, {"A", "B"}, {2, 3}},
      {"with every style taken a new label gets the engine's first",
       {{"p", {.styleId = 0}}, {"q", {.styleId = 1}}, {"r", {.styleId = 2}}, {"s", {.styleId = 3}}},
       {"t"},
       {2}},
  };
  // Each case gets fresh documents but shares engine_, so only the requests made after before are
  // counted. Case one traced: A takes 2, B takes 0, A again uses its stored 2, and "a" is a
  // separate label that takes 3.
  for (const auto& c : cases) {
    SessionFixture fixture;
    f_.projectSettings = fixture.projectSettings;
    f_.resources = fixture.resources;
    f_.provider = fixture.provider;
    ASSERT_TRUE(f_.projectSettings->Save({.video = {1280, 720, 5}, .voices = c.stored}));
    const size_t before = engine_.Requests().size();
    // A new service per case, so nothing chosen in an earlier case is carried over in memory.
    auto speech = NewSpeech();
    for (const auto& label : c.labels) {
      auto line = Line(label);
      ASSERT_TRUE(speech->GenerateAudio(line)) << c.what;
    }
    std::vector<int> styles;
    auto requests = engine_.Requests();
    for (size_t i = before; i < requests.size(); ++i) {
      if (requests[i].path == "/synthesis") styles.push_back(requests[i].speaker);
    }
    EXPECT_EQ(styles, c.styles) << c.what;
    // Every label voiced now has its voice stored.
    auto stored = (*f_.projectSettings->Load())->voices;
    // A label must be stored as soon as it is voiced, including labels that had no voice before.
    for (const auto& label : c.labels) EXPECT_TRUE(stored.contains(label)) << c.what << ": " << label;
  }
}

TEST_F(SpeechTest, ALabelKeepsItsVoiceInAnotherRunWhateverTheOrderOfItsLines) {
  auto first = Line("guide");
  auto second = Line("narrator");
  ASSERT_TRUE(speech_->GenerateAudio(first));
  ASSERT_TRUE(speech_->GenerateAudio(second));
  // A second run voices the same labels in the other order.
  auto again = NewSpeech();
  auto narrator = Line("narrator");
  auto guide = Line("guide");
  ASSERT_TRUE(again->GenerateAudio(narrator));
  ASSERT_TRUE(again->GenerateAudio(guide));
  // The first run stores guide as 2 and narrator as 0. The second run voices them in reverse order
  // and still gets 0 then 2, so the stored settings decide, not the voicing order.
  EXPECT_EQ(SynthesisedStyles(), (std::vector<int>{2, 0, 0, 2}));
}

TEST_F(SpeechTest, TheScalesOfAVoiceReachTheSynthesisAndAreHeard) {
  ASSERT_TRUE(f_.projectSettings->Save(
      {.video = {1280, 720, 5},
       .voices = {{"fast", {.styleId = 3, .speedScale = 2.0, .pitchScale = 0.1, .intonationScale = 1.5,
                            .volumeScale = 0.5}},
                  {"plain", {.styleId = 1}}}}));
  // Style 3 carries every scale, while "plain" sets only a style.
  auto fast = Line("fast", Kana(12));   // 3 s at speed 1
  auto plain = Line("plain", Kana(12));
  ASSERT_TRUE(speech_->GenerateAudio(fast));
  ASSERT_TRUE(speech_->GenerateAudio(plain));
  std::vector<fakes::FakeVoiceVox::Request> syntheses;
  for (const auto& request : engine_.Requests()) {
    if (request.path == "/synthesis") syntheses.push_back(request);
  }
  ASSERT_EQ(syntheses.size(), 2u);
  EXPECT_EQ(syntheses[0].speaker, 3);
  EXPECT_EQ(syntheses[0].speedScale, 2.0);
  EXPECT_EQ(syntheses[0].pitchScale, 0.1);
  EXPECT_EQ(syntheses[0].intonationScale, 1.5);
  EXPECT_EQ(syntheses[0].volumeScale, 0.5);
  // Scales the voice leaves unset reach the engine as 1.0.
  EXPECT_EQ(syntheses[1].speedScale, 1.0);  // the engine's own
  // The speech is as long as the speed makes it, and records its voice.
  auto resources = (*f_.resources->Load())->resources;
  // Resources are appended in voicing order, so [0] is the fast line. Its 12 characters take 3000
  // ms at speed 1 and 1500 ms at speed 2, and the stored length is the measured one.
  EXPECT_EQ(resources[0].audio->meta.duration, 1500);
  EXPECT_EQ(resources[1].audio->meta.duration, 3000);
  EXPECT_EQ(resources[0].audio->voice->speedScale, 2.0);
}

TEST_F(SpeechTest, AStyleTheEngineDoesNotHaveIsReportedWithTheLabelAndTheOthersAreVoiced) {
  ASSERT_TRUE(f_.projectSettings->Save({.video = {1280, 720, 5}, .voices = {{"ghost", {.styleId = 99}}}}));
  WriteFile(f_.folder + "/timeline.json",
            TimelineJson(json::array({SpeechEventJson("ばあ", "ghost"), SpeechEventJson("やあ", "A")})));
  // A "test" patch operation changes nothing, so the re-timing step leaves the timeline as it was.
  messages_.PushText(Fenced("json-patch", R"([{"op":"test","path":"/timeline/0/type","value":"text2speech"}])"));
  auto report = completion_->ExecuteCompletion();
  ASSERT_TRUE(report) << report.error().Text();
  // One line voiced means label A still succeeded after ghost failed. The error keeps the code,
  // and styleId is stored as an int64 value.
  EXPECT_EQ(report->voiced, 1);
  EXPECT_EQ(report->voicingErrorCode, "speech.unknown_style");
  EXPECT_EQ(report->voicingErrorValues,
            (ErrorValues{{"label", "ghost"}, {"styleId", int64_t{99}}}));
}

TEST_F(SpeechTest, AVoicedEventBecomesAnAudioResourceWithItsMeasuredLength) {
  domain::models::Text2SpeechEvent event;
  event.text = Kana(12);  // 12 characters: 3 seconds of speech
  event.speaker = "narrator";
  event.startTime = *domain::TimeFormat::NewTimeFormat("00:00:01.5");
  event.endTime = *domain::TimeFormat::NewTimeFormat("00:00:02.0");
  ASSERT_TRUE(speech_->GenerateAudio(event));
  ASSERT_TRUE(event.audio);
  // Under the default timing the audio keeps the event's own 1.5–2.0 s span, even though the
  // speech lasts 3 s.
  EXPECT_EQ(event.audio->startTime.String(), "00:00:01.5");
  EXPECT_EQ(event.audio->endTime.String(), "00:00:02.0");
  EXPECT_EQ(event.audio->volume, 1.0);
  EXPECT_FALSE(event.audio->loop);
  auto resources = **f_.resources->Load();
  ASSERT_EQ(resources.resources.size(), 1u);
  const auto& resource = resources.resources[0];
  EXPECT_EQ(resource.id, event.audio->resourceId);
  EXPECT_EQ(resource.name, resource.id + ".wav");
  // The file path is relative to the resources folder, and the file name is the resource id plus
  // ".wav".
  EXPECT_EQ(resource.audio->filePath, "audio/" + resource.id + ".wav");
  EXPECT_EQ(resource.audio->meta.duration, 3000);
  EXPECT_TRUE(std::filesystem::exists(f_.folder + "/resources/audio/" + resource.id + ".wav"));
}

TEST_F(SpeechTest, AVoicedLineKeepsWhenEachOfItsPhrasesIsSpoken) {
  // The stand-in reads 今日は、いい天気 as キョウハ (a pause) イイテンキ: four
  // moras, a pause of a mora, four moras, 0.25 s each.
  domain::models::Text2SpeechEvent event{.text = "今日は、いい天気", .speaker = "narrator"};
  // The event sets no times.
  ASSERT_TRUE(speech_->GenerateAudio(event));
  auto resources = **f_.resources->Load();
  ASSERT_EQ(resources.resources.size(), 1u);
  const auto& audio = *resources.resources[0].audio;
  // The first phrase ends where its speech ends (750 ms) and the second starts at 1000 ms, so the
  // pause between them belongs to no phrase.
  EXPECT_EQ(audio.phrases, (List<domain::models::SpokenPhrase>{{"今日は、", 0, 750}, {"いい天気", 1000, 2000}}));
  EXPECT_EQ(audio.meta.duration, 2000);
}

TEST_F(SpeechTest, EveryFailureToVoiceALineIsNamedByACodeAndLeavesNoRecording) {
  struct FailingSettings final : domain::repository::AppSettingsRepository {
    Result<std::optional<domain::models::AppSettingsData>> Load() override {
      return Fail("disk on fire");
    }
    Status Save(const domain::models::AppSettingsData&) override { return Ok(); }
  };
  struct FailingUuids final : domain::system::IUuidGenerator {
    Result<std::string> Generate() override { return Fail("random source failed"); }
  };
  struct Case {
    const char* name;
    std::function<Status(SessionFixture&, domain::models::Text2SpeechEvent&)> voice;
    const char* code;
    const char* text;  // how the error's text begins
  };
  // Builds a VoiceVox-only service over the given fixture, with the settings and id generator
  // replaced by the failing versions as each case needs.
  const auto speechOver = [&](SessionFixture& f,
                              std::shared_ptr<domain::repository::AppSettingsRepository> settings,
                              std::shared_ptr<domain::system::IUuidGenerator> uuid) {
    return std::make_shared<Text2SpeechServiceImpl>(
        infrastructure::external::NewVoiceVoxClient(settings), f.resources, f.projectSettings,
        f.provider, f.emitter, uuid, f.lock);
  };
  const Case cases[] = {
      {"the application settings cannot be read",
       [&](SessionFixture& f, auto& event) {
         return speechOver(f, std::make_shared<FailingSettings>(), f.uuid)->GenerateAudio(event);
       },
       "speech.settings_unreadable",
       "failed to choose the voice of speaker A: アプリケーション設定の読み込みに失敗しました: "
       "disk on fire"},
      {"the project settings are damaged",
       [&](SessionFixture& f, auto& event) {
         // An unfinished JSON object makes the project settings unreadable.
         WriteFile(f.folder + "/project-settings.json", "{");
         return speechOver(f, settings_, f.uuid)->GenerateAudio(event);
       },
       "speech.settings_unreadable",
       "failed to choose the voice of speaker A: failed to load project settings: "},
      {"no id can be made for the recording",
       [&](SessionFixture& f, auto& event) {
         return speechOver(f, settings_, std::make_shared<FailingUuids>())->GenerateAudio(event);
       },
       "speech.not_saved", "リソースIDの生成に失敗しました: random source failed"},
      {"the recordings folder is a file",
       [&](SessionFixture& f, auto& event) {
         // A plain file sits where the recordings folder should be, so the wav cannot be written.
         WriteFile(f.folder + "/resources/audio", "");
         return speechOver(f, settings_, f.uuid)->GenerateAudio(event);
       },
       "speech.not_saved", "音声ファイル保存に失敗しました: 音声ファイルの保存に失敗しました: "},
      {"the resources list is damaged",
       [&](SessionFixture& f, auto& event) {
         // Even here, where adding the resource is what fails, the recordings folder must end up
         // empty.
         WriteFile(f.folder + "/resources.json", "{");
         return speechOver(f, settings_, f.uuid)->GenerateAudio(event);
       },
       "speech.not_saved", "リソース追加に失敗しました: リソースデータの読み込みに失敗しました: "},
  };
  // Each case uses a fresh fixture, so damage written by one case never reaches the next.
  for (const auto& c : cases) {
    SessionFixture fixture;
    domain::models::Text2SpeechEvent event = Line("A");
    const Status voiced = c.voice(fixture, event);
    ASSERT_FALSE(voiced) << c.name;
    EXPECT_EQ(voiced.error().Code(), c.code) << c.name << ": " << voiced.error().Text();
    EXPECT_EQ(voiced.error().Text().rfind(c.text, 0), 0u)
        << c.name << ": " << voiced.error().Text();
    EXPECT_FALSE(event.audio) << c.name;
    const std::string recordings = fixture.folder + "/resources/audio";
    // A missing folder and an empty folder both pass.
    EXPECT_TRUE(!std::filesystem::is_directory(recordings) || std::filesystem::is_empty(recordings))
        << c.name;
  }
}

TEST_F(SpeechTest, WithoutFfprobeNeitherTheWavNorARecordIsKept) {
  std::string path = getenv("PATH");
  // A PATH that points at a folder with no programs means ffprobe cannot be found.
  setenv("PATH", (f_.root / "no-programs").c_str(), 1);
  domain::models::Text2SpeechEvent event{.text = "やあ", .speaker = "s"};
  auto result = speech_->GenerateAudio(event);
  // PATH is restored before any ASSERT, so a failing assertion cannot leave PATH broken for later
  // tests.
  setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text().rfind("音声の再生時間取得に失敗しました: failed to execute ffprobe: ", 0), 0u);
  EXPECT_FALSE(event.audio);
  EXPECT_TRUE((*f_.resources->Load())->resources.empty());
  EXPECT_TRUE(std::filesystem::is_empty(f_.folder + "/resources/audio"));
}

TEST_F(SpeechTest, ARecordingNoLineCouldHaveIsRefusedAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::string wav;
    std::string said;  // in the error's text
  };
  // 20,000 samples at 1 Hz: five and a half hours by its header.
  std::string slow;
  // 20,000 samples at 1 Hz claim 20,000 s, about 5.6 hours. The values vary, so the recording is
  // not silent.
  for (int i = 0; i < 20000; ++i) AppendSample(slow, static_cast<int16_t>(i % 2000));
  // Ten minutes and a second of silence at 8 kHz: longer than any line.
  const std::string silence(size_t{601} * 8000 * 2, '\0');
  const Case cases[] = {
      {"a rate of 1 Hz", MonoWav(slow, 1), "1 Hz"},
      {"ten minutes for one line", MonoWav(silence, 8000), "lasts 601 s"},
  };
  for (const auto& c : cases) {
    engine_.AnswerSynthesisWith(c.wav);
    domain::models::Text2SpeechEvent event{.text = "やあ", .speaker = "s"};
    event.startTime = *domain::TimeFormat::NewTimeFormat("00:00:01.000");
    event.endTime = *domain::TimeFormat::NewTimeFormat("00:00:02.000");
    auto result = speech_->GenerateAudio(event, domain::services::SpeechTiming::EndWithTheVoice);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().Code(), codes::SpeechInvalidAudio.name) << c.name << ": " << result.error().Text();
    EXPECT_NE(result.error().Text().find(c.said), std::string::npos) << c.name << ": " << result.error().Text();
    EXPECT_FALSE(event.audio) << c.name;
    // EndWithTheVoice was asked, but the end time stays 2.000 because the recording is refused
    // before any re-timing happens.
    EXPECT_EQ(event.endTime.String(), "00:00:02.000") << c.name;
    EXPECT_TRUE((*f_.resources->Load())->resources.empty()) << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(f_.folder + "/resources/audio")) << c.name;
  }
}

TEST_F(SpeechTest, CompletionVoicesWhatItCanSavesAndReTimes) {
  // Label A gets style 2 first, so its line fails while B's line is still voiced.
  engine_.FailSpeaker(2);  // the first label's style
  std::string longText = Kana(80, "い");
  WriteFile(f_.folder + "/timeline.json",
            TimelineJson(json::array({SpeechEventJson("しっぱい", "A"), SpeechEventJson(longText, "B"),
                                      json{{"type", "text2speech"}}})));
  messages_.PushText(Fenced("json-patch", R"([{"op":"replace","path":"/timeline/1/text2speech/audio/endTime","value":"00:00:20.0"}])"));
  ::testing::internal::CaptureStderr();
  auto report = completion_->ExecuteCompletion();
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(report) << report.error().Text();
  EXPECT_EQ(report->speechLines, 2);
  EXPECT_EQ(report->voiced, 1);
  EXPECT_EQ(report->voicingError.rfind("音声クエリ生成に失敗しました: ", 0), 0u) << report->voicingError;
  EXPECT_EQ(report->adjustmentError, "");
  EXPECT_NE(log.find("WARNING: text2speechイベントの音声生成に失敗しました: "), std::string::npos);
  EXPECT_NE(log.find("（処理済み: 1件）"), std::string::npos);
  // The warning shows at most 50 characters of the line's text followed by "...". The next check
  // proves that 51 characters never appear in the log.
  EXPECT_NE(log.find("（テキスト: " + Kana(50, "い") + "...）"), std::string::npos);
  EXPECT_EQ(log.find(Kana(51, "い")), std::string::npos);
  auto timeline = Stored();
  EXPECT_FALSE(timeline.timeline[0].text2speech->audio);
  ASSERT_TRUE(timeline.timeline[1].text2speech->audio);
  // The patch moves B's audio end to 20 s, so the re-timing applied after voicing must be kept.
  EXPECT_EQ(timeline.timeline[1].text2speech->audio->endTime.String(), "00:00:20.0");
  EXPECT_EQ(messages_.Requests().size(), 1u);
  std::string editPrompt = json::parse(messages_.Requests()[0].body)["messages"][0]["content"];
  EXPECT_NE(editPrompt.find("Do NOT modify"), std::string::npos);
}

TEST_F(SpeechTest, CompletionWithoutAnEngineHostVoicesWithTheBuiltinVoice) {
  auto settings = domain::models::DefaultAppSettings();
  // Saving the defaults clears the engine host, so the VoiceVox fake must receive nothing.
  ASSERT_TRUE(settings_->Save(settings));
  WriteFile(f_.folder + "/timeline.json", TimelineJson(json::array({SpeechEventJson("こんにちは", "A")})));
  auto speech = std::make_shared<Text2SpeechServiceImpl>(
      infrastructure::external::NewVoiceVoxClient(settings_), f_.resources, f_.projectSettings, f_.provider,
      f_.emitter, f_.uuid, f_.lock, infrastructure::external::NewSpeechServerClient(settings_),
      infrastructure::external::NewBuiltinVoice());
  auto completion = std::make_shared<domain::services::TimelineCompletionServiceImpl>(f_.timeline, speech, chat_,
                                                                                     f_.emitter, f_.lock);
  auto report = completion->ExecuteCompletion();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->voicingDisabled);
  EXPECT_EQ(report->speechLines, 1);
  EXPECT_EQ(report->voiced, 1) << report->voicingError;
  EXPECT_TRUE(Stored().timeline[0].text2speech->audio);
  // The Japanese line is given to the built-in "ja" voice.
  EXPECT_EQ((*f_.projectSettings->Load())->voices.at("A"),
            (domain::models::VoiceSettings{.engine = "builtin", .voice = "ja"}));
  EXPECT_TRUE(engine_.Requests().empty());
}

TEST_F(SpeechTest, GenerationStoresVoicesAndAnnouncesInOrder) {
  // The model's first answer is the new timeline and its second is the re-timing patch, a no-op
  // "test" operation.
  messages_.PushText(Fenced("json", TimelineJson(json::array({SpeechEventJson("こんにちは", "A"),
                                                                SpeechEventJson("さようなら", "B")}))));
  messages_.PushText(Fenced("json-patch", R"([{"op":"test","path":"/timeline/0/type","value":"text2speech"}])"));
  usecase::AITimelineGeneration generation(Dependencies());
  ASSERT_TRUE(generation.GenerateTimeline("two lines"));
  auto timeline = Stored();
  ASSERT_TRUE(timeline.timeline[0].text2speech->audio);
  ASSERT_TRUE(timeline.timeline[1].text2speech->audio);
  EXPECT_EQ((*f_.resources->Load())->resources.size(), 2u);
  // The project settings are announced twice, once for each new label stored. Then the resources
  // are announced, then the timeline.
  EXPECT_EQ(DocumentEvents(), (std::vector<std::string>{"updateStateProjectSetting", "updateStateProjectSetting",
                                                        "updateStateResources", "updateStateTimeline"}));
}

TEST_F(SpeechTest, AnUnreachableEngineIsReportedWithItsAddressAndTheProgressNamesTheStages) {
  // Nothing listens on port 1: the connection is refused at once.
  ASSERT_TRUE(settings_->Save(*EngineSettings("127.0.0.1", 1)->Load().value()));
  messages_.PushText(Fenced("json", TimelineJson(json::array({SpeechEventJson("あ", "A"), SpeechEventJson("い", "B"),
                                                                TextEventJson("caption")}))));
  usecase::AITimelineGeneration generation(Dependencies());
  auto report = generation.GenerateTimeline("two lines");
  ASSERT_TRUE(report) << report.error().Text();
  // The text event is not a speech line, so only two lines count.
  EXPECT_EQ(report->speechLines, 2);
  EXPECT_EQ(report->voiced, 0);
  EXPECT_NE(report->voicingError.find("VoiceVoxエンジンへの接続に失敗しました (http://127.0.0.1:1)"),
            std::string::npos)
      << report->voicingError;
  // No project-settings announcement is expected here: neither label got a voice stored.
  EXPECT_EQ(DocumentEvents(), (std::vector<std::string>{"updateStateResources", "updateStateTimeline"}));
}

TEST_F(SpeechTest, TheReTimingAfterSpeechReportsItselfAsAdjustingAndItsFailure) {
  WriteFile(f_.folder + "/timeline.json", TimelineJson(json::array({SpeechEventJson("やあ", "A")})));
  // Three answers without a patch, so every re-timing attempt fails.
  for (int i = 0; i < 3; ++i) messages_.PushText("no patch here");
  // A chat that reports its attempts, as the session's does.
  auto chat = domain::services::NewTimelineChat(infrastructure::external::NewModelClient(settings_), f_.timeline,
                                              f_.resources, f_.projectSettings,
                                              infrastructure::repository::NewDebugLogRepository(), f_.emitter);
  domain::services::TimelineCompletionServiceImpl completion(f_.timeline, speech_, chat, f_.emitter, f_.lock);
  auto report = completion.ExecuteCompletion();
  ASSERT_TRUE(report) << report.error().Text();
  EXPECT_EQ(report->voiced, 1);
  EXPECT_EQ(report->adjustmentError.rfind("AIタイムライン編集による時間調整に失敗しました: ", 0), 0u)
      << report->adjustmentError;
  std::vector<std::string> stages;
  for (const auto& name : f_.emitter->Names()) {
    // "aiProgress:" is 11 characters, so substr(11) leaves only the stage name. The expected
    // stages are one voicing stage, then four adjusting stages for three failed answers.
    if (name.rfind("aiProgress:", 0) == 0) stages.push_back(name.substr(11));
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"voicing", "adjusting", "adjusting", "adjusting", "adjusting"}));
}

TEST_F(SpeechTest, AFailedCompletionKeepsTheNewTimelineAndAnnouncesIt) {
  messages_.PushText(Fenced("json", TimelineJson(json::array({SpeechEventJson("あ", "A")}))));
  // A completion that cannot read what it needs fails.
  struct FailingCompletion final : domain::services::TimelineCompletionService {
    Result<domain::services::CompletionReport> ExecuteCompletion(domain::services::SpeechTiming) override {
      // This fails whatever timing is asked.
      return Fail("アプリケーション設定の読み込みに失敗しました: disk on fire");
    }
  };
  auto failing = std::make_shared<FailingCompletion>();
  auto dependencies = Dependencies();
  dependencies.timelineCompletionService = failing;
  usecase::AITimelineGeneration generation(dependencies);
  auto result = generation.GenerateTimeline("x");
  ASSERT_FALSE(result);
  // The failure comes back prefixed by the generation step.
  EXPECT_EQ(result.error().Text(),
            "failed to process timeline completion: アプリケーション設定の読み込みに失敗しました: disk on fire");
  // The generated timeline was stored before completion failed, and it stays stored.
  EXPECT_EQ(Stored().timeline.size(), 1u);
  // The page must show the timeline that is on disk now.
  EXPECT_EQ(DocumentEvents(), (std::vector<std::string>{"updateStateResources", "updateStateTimeline"}));
}

TEST_F(SpeechTest, ASuccessfulEditWithoutSpeechStillAnnouncesBothDocuments) {
  WriteFile(f_.folder + "/timeline.json", TimelineJson(json::array({TextEventJson("hello")})));
  messages_.PushText(Fenced("json-patch", R"([{"op":"replace","path":"/timeline/0/text/content","value":"bye"}])"));
  usecase::AITimelineEditing editing(Dependencies());
  ASSERT_TRUE(editing.EditTimeline("say bye"));
  EXPECT_EQ(Stored().timeline[0].text->content, "bye");
  // With no speech in the timeline, both documents are still announced, resources first.
  EXPECT_EQ(DocumentEvents(), (std::vector<std::string>{"updateStateResources", "updateStateTimeline"}));
}

}  // namespace
}  // namespace zelk
