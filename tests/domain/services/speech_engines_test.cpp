/*
 * Exercises the speech side of the program: the built-in voice synthesiser, choosing a language
 * from a line's script and a built-in voice for it, splitting a line into timed phrases, the HTTP
 * speech-server client, and Text2SpeechServiceImpl, which picks an engine and voice per speaker
 * label and stores that choice in the project settings. The engine tests build a fresh service
 * over a SessionFixture's documents, with in-process fake servers standing in for the engines.
 * They voice lines through GenerateAudio, then read the project settings and resources back to see
 * which voice was stored and which phrases were recorded. Lines are voiced in sequence, and the
 * voice a later label gets depends on the voices already stored for earlier labels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "backend/base/file.h"
#include "backend/base/text.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/services/media_probe.h"
#include "backend/domain/services/model_settings.h"
#include "backend/domain/services/spoken_phrases.h"
#include "backend/domain/services/text2speech_service.h"
#include "backend/infrastructure/external/builtin_voice.h"
#include "backend/infrastructure/external/speech_server_client.h"
#include "backend/infrastructure/external/voicevox_client.h"
#include "tests/fakes/fake_speech_server.h"
#include "tests/fakes/fake_voicevox.h"
#include "tests/support/memory_settings.h"
#include "tests/support/session_fixture.h"

namespace zelk {
namespace {

using nlohmann::json;
using namespace zelk::testing;
using domain::models::SpeechServerConfig;
using domain::models::VoiceSettings;
using domain::services::Text2SpeechServiceImpl;
using fakes::FakeSpeechServer;

// Counts maximal runs of characters other than ' '. Only the space separates words, so a tab or
// newline counts as part of a word. For example, "a  b" gives 2, and an empty text gives 0.
int64_t WordsIn(const std::string& text) {
  int64_t words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool space = c == ' ';
    // A word begins at a non-space character that follows a space or opens the text, so leading
    // and repeated spaces add nothing.
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

// The phrases' texts together are the line; their times rise and lie inside
// the recording.
void ExpectPhrasesFollowTheVoice(const List<domain::models::SpokenPhrase>& phrases, const std::string& text,
                                 int64_t duration) {
  // Inside this void helper, a failed ASSERT returns from the helper only. The calling test goes
  // on running.
  ASSERT_FALSE(phrases.empty());
  std::string joined;
  int64_t last = -1;
  for (const auto& phrase : phrases) {
    joined += phrase.text;
    // Starts must rise strictly, and last begins at -1 so the first phrase may start at 0. A
    // phrase's end is never compared with the next phrase's start, so overlap between neighbouring
    // phrases is allowed.
    EXPECT_GT(phrase.start, last) << phrase.text;
    EXPECT_GE(phrase.end, phrase.start) << phrase.text;
    EXPECT_LE(phrase.end, duration) << phrase.text;
    last = phrase.start;
  }
  // The join must reproduce the line byte for byte, so each phrase keeps its own spaces and
  // punctuation (see "two. " below).
  EXPECT_EQ(joined, text);
}

TEST(BuiltinVoiceTest, SpeaksEnglishAtTheLengthOfSpeechAndTellsWhenEachWordBegins) {
  auto voice = infrastructure::external::NewBuiltinVoice();
  const std::string text = "Today we went to the sea and watched the waves roll in.";
  // WordsIn counts 12 words here, with "in." counting as one word.
  const int64_t words = WordsIn(text);
  auto normal = voice->Speak(text, "en-us", {});
  ASSERT_TRUE(normal) << normal.error().Text();
  EXPECT_EQ(normal->wav.substr(0, 4), "RIFF");
  // duration is in milliseconds, so this gives seconds per word. With 12 words, the bounds allow
  // about 2.64 s to 6.6 s of speech.
  const double perWord = static_cast<double>(normal->duration) / 1000.0 / static_cast<double>(words);
  EXPECT_GE(perWord, 0.22) << normal->duration;
  EXPECT_LE(perWord, 0.55) << normal->duration;
  ASSERT_EQ(normal->words.size(), static_cast<size_t>(words));
  // textOffset is a byte offset into the line: "we" begins at 6, just after "Today ".
  EXPECT_EQ(normal->words[1].textOffset, text.find("we"));
  EXPECT_EQ(normal->words.back().textOffset, text.find("in."));

  auto fast = voice->Speak(text, "en-us", {.speed = 2.0});
  ASSERT_TRUE(fast);
  // Speed 2.0 should roughly halve the length. The range 0.4 to 0.65 leaves slack on both sides of
  // 0.5.
  const double ratio = static_cast<double>(fast->duration) / static_cast<double>(normal->duration);
  EXPECT_GT(ratio, 0.4) << fast->duration;
  EXPECT_LT(ratio, 0.65) << fast->duration;

  // PhrasesFromWords takes only each word's offset and start time. Word ends come from the
  // following word or from the overall duration passed with them.
  std::vector<domain::services::WordStart> starts;
  for (const auto& word : normal->words) starts.push_back({word.textOffset, word.start});
  ExpectPhrasesFollowTheVoice(domain::services::PhrasesFromWords(text, starts, normal->duration), text,
                              normal->duration);

  // Another timbre of the same language is another voice.
  auto other = voice->Speak(text, "en-us+f3", {});
  ASSERT_TRUE(other) << other.error().Text();
  EXPECT_NE(other->wav, normal->wav);
  EXPECT_EQ(other->words.size(), normal->words.size());

  // Three ways a name can fail: an unknown language, a known language with an unknown variant, and
  // a variant with no language. Each must fail with the unknown-voice code instead of falling back
  // to another voice.
  for (const char* name : {"xx-nowhere", "en-us+nobody", "+f3"}) {
    auto unknown = voice->Speak(text, name, {});
    ASSERT_FALSE(unknown) << name;
    EXPECT_EQ(unknown.error().Code(), codes::SpeechUnknownVoice.name) << name;
  }
}

TEST(BuiltinVoiceTest, ListsVoicesOfManyLanguagesByName) {
  auto voices = infrastructure::external::NewBuiltinVoice()->Voices();
  // A voice matches only when both its name and its language tag match. The name and the tag can
  // differ, as with "en-us" and "en-US".
  const auto has = [&](const std::string& name, const std::string& language) {
    return std::any_of(voices.begin(), voices.end(), [&](const auto& v) {
      return v.name == name && v.language == language;
    });
  };
  EXPECT_TRUE(has("en-us", "en-US"));
  EXPECT_TRUE(has("ja", "ja"));
  EXPECT_TRUE(has("de", "de"));
}

TEST(SpeechLanguageTest, TheScriptOfALineNamesItsLanguageAndABuiltinVoice) {
  // A fixed voice list keeps the outcome independent of the voices installed on the machine
  // running the test.
  const std::vector<domain::external::BuiltinVoiceInfo> voices = {
      {"cmn", "cmn", ""}, {"de", "de", ""}, {"en-gb", "en-GB", ""}, {"en-us", "en-US", ""}, {"ja", "ja", ""},
      {"ko", "ko", ""},   {"ru", "ru", ""}};
  struct Case {
    const char* text;
    const char* language;
    const char* voice;
  } cases[] = {
      {"Today we went to the sea.", "en", "en-us"},
      {"今日は海に行きました。", "ja", "ja"},
      {"東京タワー", "ja", "ja"},
      {"我们去了海边", "zh", "cmn"},
      {"오늘은 바다에 갔어요", "ko", "ko"},
      {"Сегодня мы были на море", "ru", "ru"},
      {"12:30 !", "en", "en-us"},
      {"Ελληνικά", "el", "en-us"},  // no Greek voice offered: English
  };
  // The detected language and the chosen voice name can differ ("zh" gives "cmn"). A line with no
  // letters ("12:30 !") counts as English. A language with no voice in the list ("el") falls back
  // to "en-us".
  for (const auto& c : cases) {
    EXPECT_EQ(ScriptLanguage(c.text), c.language) << c.text;
    EXPECT_EQ(domain::services::BuiltinVoiceForLanguage(ScriptLanguage(c.text), voices), c.voice) << c.text;
  }
}

TEST(SpokenPhrasesTest, WithoutTimesTheWordsShareTheVoicedTimeBetweenPauses) {
  const std::string text = "One two. Three four!";
  // 0–600 voiced, 600–1000 a pause, 1000–1600 voiced: a sentence in each,
  // its words sharing the time by their letters.
  auto phrases = domain::services::PhrasesBetweenPauses(text, {{600, 1000}}, 1600);
  // Worked numbers: "One two. " shares the stretch 0–600 by letters, 3:3, giving 300 ms each.
  // "Three four!" shares 1000–1600 as 5:4, giving 333 and 267 ms. The tolerance of 1 ms absorbs
  // rounding.
  ASSERT_EQ(phrases.size(), 4u);
  const std::pair<int64_t, int64_t> expected[] = {{0, 300}, {300, 600}, {1000, 1333}, {1333, 1600}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(phrases[i].start, expected[i].first, 1) << i;
    EXPECT_NEAR(phrases[i].end, expected[i].second, 1) << i;
  }
  EXPECT_EQ(phrases[1].text, "two. ");
  // Silence before and after is nobody's; a line without spaces is cut at
  // its punctuation, and with fewer stretches than clauses the whole line
  // shares the voiced time; nothing to read gives nothing.
  auto japanese = domain::services::PhrasesBetweenPauses("海へ、行こう。", {{0, 200}, {1200, 1400}}, 1400);
  // The only voiced stretch is 200–1200. It holds both clauses, so the line's first phrase starts
  // at 200 and its last phrase ends at 1200.
  ASSERT_EQ(japanese.size(), 2u);
  EXPECT_EQ(japanese[0].text, "海へ、");
  EXPECT_EQ(japanese[0].start, 200);
  EXPECT_EQ(japanese[1].end, 1200);
  EXPECT_TRUE(domain::services::PhrasesBetweenPauses("...", {}, 1000).empty());
}

// Default application settings with only the speech server set, always with the model "kokoro".
// The key is empty unless one is given.
std::shared_ptr<MemorySettings> ServerSettings(const std::string& baseUrl, const std::string& key = "") {
  auto settings = domain::models::DefaultAppSettings();
  settings.speechServer = SpeechServerConfig{.baseUrl = baseUrl, .apiKey = key, .model = "kokoro"};
  return std::make_shared<MemorySettings>(settings);
}

TEST(SpeechServerClientTest, SendsTheLineAsTheConventionAsksAndReadsTheVoices) {
  FakeSpeechServer server;
  server.RequireKey("sk-speech");
  auto client = infrastructure::external::NewSpeechServerClient(ServerSettings(server.BaseUrl(), "sk-speech"));
  // Voices is the client's first request, so the speech call checked below is requests[1].
  auto voices = client->Voices();
  ASSERT_TRUE(voices) << voices.error().Text();
  EXPECT_EQ(*voices, (std::vector<std::string>{"alloy", "nova"}));
  auto wav = client->Speech("Hello there.", "nova", 1.5);
  ASSERT_TRUE(wav) << wav.error().Text();
  EXPECT_EQ(wav->substr(0, 4), "RIFF");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/v1/audio/speech");
  EXPECT_EQ(requests[1].authorization, "Bearer sk-speech");
  EXPECT_EQ(requests[1].contentType, "application/json");
  // The body is compared as parsed JSON, so key order and number formatting do not matter. The
  // speed of 1.5 must pass through unchanged.
  EXPECT_EQ(json::parse(requests[1].body),
            json({{"model", "kokoro"}, {"input", "Hello there."}, {"voice", "nova"}, {"response_format", "wav"},
                  {"speed", 1.5}}));

  // A server that lists no voices gives success with an empty list, not an error.
  server.ListNoVoices();
  auto none = client->Voices();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(SpeechServerClientTest, FailuresCarryTheirCodes) {
  FakeSpeechServer server;
  server.RequireKey("sk-right");
  struct Case {
    const char* what;
    std::string baseUrl;
    std::string key;
    std::string voice;
    const char* code;
  } cases[] = {
      {"a wrong key", server.BaseUrl(), "sk-wrong", "alloy", "speech.unauthorized"},
      {"a voice the server lacks", server.BaseUrl(), "sk-right", "nobody", "speech.unknown_voice"},
      {"nothing listening", "http://127.0.0.1:1/v1", "", "alloy", "speech.unreachable"},
      {"a server without the speech route", server.BaseUrl() + "/elsewhere", "sk-right", "alloy",
       "speech.not_an_engine"},
      {"a key over plain http to another computer", "http://192.0.2.1:8880/v1", "sk-right", "alloy",
       "model.address_unsafe"},
  };
  // Each case builds its own client from its own settings. Port 1 has nothing listening, a base
  // URL with an extra path lacks the speech route, and a key bound for a non-local host over plain
  // http is refused.
  for (const auto& c : cases) {
    auto client = infrastructure::external::NewSpeechServerClient(ServerSettings(c.baseUrl, c.key));
    auto wav = client->Speech("Hello.", c.voice, 1.0);
    ASSERT_FALSE(wav) << c.what;
    EXPECT_EQ(wav.error().Code(), c.code) << c.what << ": " << wav.error().Text();
  }
  // The settings refuse that address before it is ever used.
  EXPECT_FALSE(domain::services::CheckSpeechServer(SpeechServerConfig{.baseUrl = "http://192.0.2.1/v1", .apiKey = "k"}));
  // The same plain-http address passes without a key, and an https address passes with a key. Only
  // the combination of a key and plain http to that host is refused.
  EXPECT_TRUE(domain::services::CheckSpeechServer(SpeechServerConfig{.baseUrl = "http://192.0.2.1/v1"}));
  EXPECT_TRUE(domain::services::CheckSpeechServer(SpeechServerConfig{.baseUrl = "https://tts.example/v1", .apiKey = "k"}));
}

// Speech returns a new service with all three engines over the same fixture documents on every
// call, so a second call behaves as a restarted program would.
class EnginesTest : public ::testing::Test {
 protected:
  std::shared_ptr<Text2SpeechServiceImpl> Speech(const std::shared_ptr<MemorySettings>& settings) {
    return std::make_shared<Text2SpeechServiceImpl>(
        infrastructure::external::NewVoiceVoxClient(settings), f_.resources, f_.projectSettings, f_.provider,
        f_.emitter, f_.uuid, f_.lock, infrastructure::external::NewSpeechServerClient(settings),
        infrastructure::external::NewBuiltinVoice());
  }
  // Each line runs from 1 s to 2 s, so 1000 ms is the start that later end-time checks add to.
  domain::models::Text2SpeechEvent Line(const std::string& speaker, const std::string& text) {
    return {.text = text,
            .speaker = speaker,
            .startTime = *domain::TimeFormat::NewTimeFormat("00:00:01.0"),
            .endTime = *domain::TimeFormat::NewTimeFormat("00:00:02.0")};
  }
  // Reloads the resources into resources_, so the returned reference stays valid only until the
  // next call. It throws when the line has no audio or its resource is absent.
  const domain::models::Resource& Recording(const domain::models::Text2SpeechEvent& line) {
    resources_ = **f_.resources->Load();
    for (const auto& resource : resources_.resources) {
      if (line.audio && resource.id == line.audio->resourceId) return resource;
    }
    throw std::runtime_error("no recording");
  }
  SessionFixture f_;
  domain::models::ResourcesData resources_;
};

TEST_F(EnginesTest, WithNoEngineSetEveryLineIsVoicedByTheBuiltinVoiceOfItsLanguage) {
  // The default settings configure no VoiceVox host and no speech server, which leaves only the
  // built-in voice.
  auto speech = Speech(std::make_shared<MemorySettings>(domain::models::DefaultAppSettings()));
  auto english = Line("narrator", "Today we went to the sea.");
  // Only this line asks EndWithTheVoice, which lets its end time follow the recording (checked
  // below). The other lines keep the default timing.
  ASSERT_TRUE(speech->GenerateAudio(english, domain::services::SpeechTiming::EndWithTheVoice));
  auto japanese = Line("guide", "海に行きました。");
  ASSERT_TRUE(speech->GenerateAudio(japanese));
  // A second English speaker sounds like someone else.
  auto second = Line("host", "And then it rained.");
  // "host" is the second English label, so it gets a variant of the English voice instead of the
  // narrator's plain "en-us".
  ASSERT_TRUE(speech->GenerateAudio(second));
  const auto voices = (*f_.projectSettings->Load())->voices;
  EXPECT_EQ(voices.at("narrator"), (VoiceSettings{.engine = "builtin", .voice = "en-us"}));
  EXPECT_EQ(voices.at("guide"), (VoiceSettings{.engine = "builtin", .voice = "ja"}));
  EXPECT_EQ(voices.at("host"), (VoiceSettings{.engine = "builtin", .voice = "en-us+f3"}));
  // The line ends where its voice ends, and its captions follow the words.
  const auto& recording = Recording(english);
  const int64_t duration = recording.audio->meta.duration;
  EXPECT_GT(duration, 1000);
  // The start is 1000 ms, so the end must be exactly 1000 plus the measured length.
  EXPECT_EQ(english.endTime.ToMilliseconds(), 1000 + duration);
  ExpectPhrasesFollowTheVoice(recording.audio->phrases, english.text, duration);
  EXPECT_EQ(*recording.audio->voice, voices.at("narrator"));
}

TEST_F(EnginesTest, ALabelGoesToTheEngineItsLanguageSuitsAndStaysThere) {
  FakeSpeechServer server;
  fakes::FakeVoiceVox engine;
  auto settings = domain::models::DefaultAppSettings();
  // The Japanese line goes to the fake VoiceVox engine and the English lines go to the speech
  // server.
  settings.voicevox = {.host = "127.0.0.1", .port = engine.Port()};
  settings.speechServer = SpeechServerConfig{.baseUrl = server.BaseUrl()};
  auto speech = Speech(std::make_shared<MemorySettings>(settings));
  auto japanese = Line("A", "こんにちは");
  auto english = Line("B", "Hello there. How are you?");
  auto second = Line("C", "Fine, thanks.");
  ASSERT_TRUE(speech->GenerateAudio(japanese));
  ASSERT_TRUE(speech->GenerateAudio(english));
  ASSERT_TRUE(speech->GenerateAudio(second));
  auto voices = (*f_.projectSettings->Load())->voices;
  // A VoiceVox choice is stored as a style id alone, with the engine field left at its default.
  // Style 2 is the fake engine's first listed style.
  EXPECT_EQ(voices.at("A"), (VoiceSettings{.styleId = 2}));
  EXPECT_EQ(voices.at("B"), (VoiceSettings{.engine = "speechServer", .voice = "alloy"}));
  // Another label gets another voice of the server.
  EXPECT_EQ(voices.at("C"), (VoiceSettings{.engine = "speechServer", .voice = "nova"}));

  // The server tells no times: the words share the time between its pauses
  // (two words, 400 ms of silence, three words).
  const auto& recording = Recording(english);
  const auto& phrases = recording.audio->phrases;
  // Five words give five phrases.
  ASSERT_EQ(phrases.size(), 5u);
  EXPECT_EQ(phrases[2].text, "How ");
  // "How " follows two words and the sentence pause. The 60 ms tolerance allows for where the
  // pause is detected in the audio.
  EXPECT_NEAR(static_cast<double>(phrases[2].start), 2 * FakeSpeechServer::kWordMs + FakeSpeechServer::kSentencePauseMs, 60);
  EXPECT_NEAR(static_cast<double>(phrases[1].end), 2 * FakeSpeechServer::kWordMs, 60);
  ExpectPhrasesFollowTheVoice(phrases, english.text, recording.audio->meta.duration);

  // A stored choice holds whatever the line's language, across a new service
  // (a restart), and a label may be moved to another engine by hand.
  voices["A"] = VoiceSettings{.engine = "builtin", .voice = "en-gb", .speedScale = 1.5};
  // The project settings are saved with the edited map, so A now names the built-in en-gb voice
  // even though its next line is Japanese.
  auto stored = **f_.projectSettings->Load();
  stored.voices = voices;
  ASSERT_TRUE(f_.projectSettings->Save(stored));
  auto again = Line("A", "こんばんは");
  // A new service reads the stored choice and uses it, instead of detecting the language again.
  ASSERT_TRUE(Speech(std::make_shared<MemorySettings>(settings))->GenerateAudio(again));
  EXPECT_EQ(Recording(again).audio->voice->voice, "en-gb");
}

TEST_F(EnginesTest, AnUnknownServerVoiceNamesTheLabel) {
  FakeSpeechServer server;
  auto settings = domain::models::DefaultAppSettings();
  settings.speechServer = SpeechServerConfig{.baseUrl = server.BaseUrl()};
  // The fake server lists alloy and nova, so "echo" is a voice it lacks.
  auto stored = domain::models::ProjectSettingData{.video = {1280, 720, 30}};
  stored.voices["host"] = VoiceSettings{.engine = "speechServer", .voice = "echo"};
  ASSERT_TRUE(f_.projectSettings->Save(stored));
  auto line = Line("host", "Welcome.");
  auto voiced = Speech(std::make_shared<MemorySettings>(settings))->GenerateAudio(line);
  ASSERT_FALSE(voiced);
  EXPECT_EQ(voiced.error().Code(), codes::SpeechUnknownVoice.name);
  // Collects the error's values by name. std::get throws if a value is not a string, which would
  // fail the test.
  json values;
  for (const auto& value : voiced.error().Values()) {
    values[value.name] = std::get<std::string>(value.value);
  }
  EXPECT_EQ(values, json({{"label", "host"}, {"voice", "echo"}, {"server", server.BaseUrl()}}));
  // A failed line gets no audio attached.
  EXPECT_FALSE(line.audio);
}

TEST(EngineSettingsFilesTest, NewMembersAreOptionalAndOldFilesKeepTheirBytes) {
  const std::string cases[] = {
      R"({"video":{"width":1280,"height":720,"fps":30},"voices":{"A":{"styleId":2,"speedScale":1.2}}})",
      R"({"video":{"width":1280,"height":720,"fps":30},"voices":{"B":{"styleId":0,"engine":"builtin","voice":"en-us","pitchScale":0.1}}})",
  };
  // Old files must decode and re-encode byte for byte. Encoding must therefore keep the member
  // order and leave out the optional members these files do not have.
  for (const auto& text : cases) {
    auto decoded = domain::models::DecodeJson<domain::models::ProjectSettingData>(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*domain::models::EncodeJson(*decoded, JsonLayout::Compact), text);
  }
  const std::string app =
      R"({"language":"en","theme":"","claude":{"apiKey":""},"ffmpeg":{"executablePath":""},"voicevox":{"host":"","port":0}})";
  auto settings = domain::models::DecodeJson<domain::models::AppSettingsData>(app);
  ASSERT_TRUE(settings);
  // An absent speechServer stays empty after decoding, and it is not written back when the
  // settings are encoded.
  EXPECT_FALSE(settings->speechServer);
  EXPECT_EQ(*domain::models::EncodeJson(*settings, JsonLayout::Compact), app);
}

}  // namespace
}  // namespace zelk
