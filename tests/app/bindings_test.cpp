/*
 * Tests the binding layer, which turns a C++ method into a bridge call that takes a JSON array of
 * arguments and answers with JSON text. It also tests the generated page tables and the dialog
 * texts. binding::Bind reads each parameter's kind and page-side type name from the signature.
 * Calling the bound method reads the array into those types, runs the method and writes its result
 * according to its type. A Status answers "null", a failed Result becomes a Failed call, and an
 * argument that cannot be read becomes a BadRequest before the method runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_bindings.h"
#include "app/dialog_texts.h"
#include "app/page_types.h"
#include "app/bind.h"

namespace zelk {
namespace {

using shell::ArgKind;
using shell::CallFailure;

// A small object with one method of each shape the application object has.
struct Recorder {
  // Last text Note accepted; a refused call leaves it unchanged, so after the table-driven test it
  // must hold only "hello".
  std::string seen;

  // Refusal depends on the exact text "refuse", which gives the failure test a known error text to
  // compare.
  Status Note(const std::string& text) {
    if (text == "refuse") return Fail("refused: " + text);
    seen = text;
    return Ok();
  }
  // Appends the suffix to each part; an empty list gives an empty result, which must be written as
  // "[]" and not as null.
  Result<std::vector<std::string>> Split(const std::vector<std::string>& parts, const std::string& suffix) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.push_back(part + suffix);
    return out;
  }
  // An fps of zero gives an empty optional, which the binding writes as null; any other value
  // echoes the record so its written form can be compared.
  Result<std::optional<domain::models::ProjectSettingData>> Settings(const domain::models::ProjectSettingData& settings) {
    if (settings.video.fps == 0) return std::nullopt;
    return settings;
  }
  // Returns a bare string with embedded quotes, checking that a return value not wrapped in Result
  // is still escaped as a JSON string.
  std::string Plain() { return "a \"quoted\" text"; }
};

// Parses the argument text first, so each case writes its arguments as a JSON array literal;
// nlohmann::json::parse throws on a malformed literal before the binding sees it.
shell::CallResult Call(const shell::BoundMethod& method, const std::string& arguments) {
  return method.call(nlohmann::json::parse(arguments));
}

// Page type names are the ones the generated TypeScript uses: a string list is "string[]", and a
// record names its mirror type and the module it is imported from.
TEST(BindTest, ParametersFollowTheSignature) {
  Recorder recorder;
  auto split = binding::Bind(recorder, &Recorder::Split);
  ASSERT_EQ(split.parameters.size(), 2u);
  EXPECT_EQ(split.parameters[0].kind, ArgKind::StringList);
  EXPECT_EQ(split.parameters[0].pageType, "string[]");
  EXPECT_EQ(split.parameters[1].kind, ArgKind::String);
  auto settings = binding::Bind(recorder, &Recorder::Settings);
  ASSERT_EQ(settings.parameters.size(), 1u);
  EXPECT_EQ(settings.parameters[0].kind, ArgKind::Object);
  EXPECT_EQ(settings.parameters[0].pageType, "ProjectSettingData");
  EXPECT_EQ(settings.parameters[0].pageModule, "../models/session");
  EXPECT_TRUE(binding::Bind(recorder, &Recorder::Plain).parameters.empty());
}

TEST(BindTest, ResultsAreWrittenByTheirType) {
  Recorder recorder;
  struct Case {
    shell::BoundMethod method;
    std::string arguments;
    std::string answer;
  };
  // Each case gives the argument array and the exact answer text; e.g. Split with [["a","b"],"!"]
  // gives ["a!","b!"], and Settings with fps 0 gives null through the empty optional.
  const Case cases[] = {
      {binding::Bind(recorder, &Recorder::Note), R"(["hello"])", "null"},
      {binding::Bind(recorder, &Recorder::Split), R"([["a","b"],"!"])", R"(["a!","b!"])"},
      {binding::Bind(recorder, &Recorder::Split), R"([[],"!"])", "[]"},
      {binding::Bind(recorder, &Recorder::Plain), "[]", R"("a \"quoted\" text")"},
      {binding::Bind(recorder, &Recorder::Settings), R"([{"video":{"width":0,"height":0,"fps":0}}])", "null"},
      {binding::Bind(recorder, &Recorder::Settings), R"([{"video":{"width":640,"height":360,"fps":24}}])",
       R"({"video":{"width":640,"height":360,"fps":24}})"},
  };
  for (const auto& c : cases) {
    auto answer = Call(c.method, c.arguments);
    // The error text is printed so that a failing case shows why the binding refused it.
    ASSERT_TRUE(answer) << c.arguments << ": " << answer.error().error.Text();
    EXPECT_EQ(*answer, c.answer) << c.arguments;
  }
  // Only the Note case with "hello" ran Note, so the field shows that the call reached the object.
  EXPECT_EQ(recorder.seen, "hello");
}

// A Status failure from the method is reported as Kind::Failed, with the method's own text
// unchanged.
TEST(BindTest, TheMethodsErrorIsTheCallsFailure) {
  Recorder recorder;
  auto answer = Call(binding::Bind(recorder, &Recorder::Note), R"(["refuse"])");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, CallFailure::Kind::Failed);
  EXPECT_EQ(answer.error().error.Text(), "refused: refuse");
}

TEST(BindTest, ARecordThatCannotBeReadIsABadRequestAndTheMethodIsNotCalled) {
  int calls = 0;
  // A lambda binds as well as a member function; the counter records whether the body ran.
  auto method = binding::Bind([&calls](const std::string&, const domain::models::ProjectSettingData&) {
    ++calls;
    return Ok();
  });
  // An fps of 2.5 is refused by the record's reader, so the call must fail while its arguments are
  // read.
  auto answer = Call(method, R"(["x",{"video":{"fps":2.5}}])");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, CallFailure::Kind::BadRequest);
  EXPECT_EQ(answer.error().error.Code(), codes::BridgeBadRequest.name);
  // rfind with position 0 checks that the text starts with the prefix; the field name must also
  // appear, so the message shows which value was wrong.
  EXPECT_EQ(answer.error().error.Text().rfind("invalid argument: ", 0), 0u) << answer.error().error.Text();
  EXPECT_NE(answer.error().error.Text().find("fps"), std::string::npos) << answer.error().error.Text();
  EXPECT_EQ(calls, 0);
}

TEST(BindTest, AnObjectTakenAsItCameKeepsItsText) {
  std::string received;
  // PageJson keeps the object as its text, yet it is still listed as an Object parameter.
  auto method = binding::Bind([&received](const binding::PageJson& json) {
    received = json.text;
    return Ok();
  });
  EXPECT_EQ(method.parameters.at(0).kind, ArgKind::Object);
  ASSERT_TRUE(Call(method, R"([{"menus":[{"label":"ファイル"}]}])"));
  // The two are compared as parsed JSON, so spacing or key order in the kept text does not matter;
  // the non-ASCII label must come through unchanged.
  EXPECT_EQ(nlohmann::json::parse(received), nlohmann::json::parse(R"({"menus":[{"label":"ファイル"}]})"));
}

// The page compiles its calls against frontend/src/bridge/methods.ts, reads
// records through the mirrors in frontend/src/models and explains the codes
// of frontend/src/bridge/codes.ts: they must be what the backend's tables
// give. `make bridge-methods` writes them anew.
TEST(PageMethodTableTest, ThePagesGeneratedFilesAreTheBackendsTables) {
  // PageFiles pairs a path under frontend/src with the exact text the backend generates; the file
  // is read in binary so the comparison is byte for byte.
  for (const auto& [name, expected] : PageFiles()) {
    const std::string path = std::string(ZELK_SOURCE_DIR) + "/frontend/src/" + name;
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "missing " << path << ": run `make bridge-methods`";
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), expected) << path << " differs from the backend's tables: run `make bridge-methods`";
  }
}

TEST(PageMethodTableTest, EveryMethodIsListedWithItsArguments) {
  // App is built with a null argument; in this test only its method table is read.
  App app(nullptr);
  const std::string table = PageMethodTable(BuildMethodTable(app));
  // Each entry is one line of the generated table: two spaces, the method name, then its argument
  // types in order.
  EXPECT_NE(table.find("  RenderVideo: [string];\n"), std::string::npos) << table;
  EXPECT_NE(table.find("  AddResources: [string[]];\n"), std::string::npos) << table;
  EXPECT_NE(table.find("  RenameProject: [string, string];\n"), std::string::npos) << table;
  EXPECT_NE(table.find("  UpdateTimeline: [TimelineData];\n"), std::string::npos) << table;
  EXPECT_NE(table.find("  GetProject: [];\n"), std::string::npos) << table;
  // What each answers: a record by its mirror, a result by its table, nothing as null.
  EXPECT_NE(table.find("  GetTimeline: TimelineData | null;\n"), std::string::npos) << table;
  EXPECT_NE(table.find("  ListProjects: ProjectSummary[];\n"), std::string::npos) << table;
  EXPECT_NE(table.find("  RenderVideo: null;\n"), std::string::npos) << table;
  EXPECT_NE(table.find("import type { TimelineData } from '../models/timeline';\n"), std::string::npos)
      << table;
}

// The page sends the dialogs' texts through the bridge; a malformed object is
// refused there rather than leaving a dialog half translated.
TEST(DialogTextsTest, ThePageSendsThemThroughTheBridge) {
  App app(nullptr);
  const auto table = BuildMethodTable(app);
  // A string under a known key is accepted; a list under the same key is refused by the bridge.
  EXPECT_TRUE(Call(table.at("SetDialogTexts"), R"([{"chooseResources":"追加するファイルを選択"}])"));
  EXPECT_FALSE(Call(table.at("SetDialogTexts"), R"([{"chooseResources":["not","a","text"]}])"));
}

TEST(DialogTextsTest, FiltersNameTheirPatterns) {
  DialogTexts texts;
  texts.supportedFiles = "対応ファイル";
  texts.imageFiles = "画像";
  // A filter's display name is its sent text followed by its patterns in brackets; filters[3] had
  // no text sent, so its name is only its patterns, and the last filter matches everything with
  // "*".
  const auto filters = ResourceFilters(texts);
  ASSERT_EQ(filters.size(), 5u);
  EXPECT_EQ(filters[0].displayName,
            "対応ファイル (*.png, *.jpg, *.jpeg, *.mp3, *.wav, *.ogg, *.m4a, *.aac, *.mp4, *.mov, *.m4v, *.webm, *.mkv)");
  EXPECT_EQ(filters[0].pattern, "*.png;*.jpg;*.jpeg;*.mp3;*.wav;*.ogg;*.m4a;*.aac;*.mp4;*.mov;*.m4v;*.webm;*.mkv");
  EXPECT_EQ(filters[1].displayName, "画像 (*.png, *.jpg, *.jpeg)");
  EXPECT_EQ(filters[2].pattern, "*.mp3;*.wav;*.ogg;*.m4a;*.aac");
  EXPECT_EQ(filters[3].displayName, "*.mp4, *.mov, *.m4v, *.webm, *.mkv");  // no text sent: its patterns
  EXPECT_EQ(filters[4].pattern, "*");
}

TEST(DialogTextsTest, RefusesWhatIsNotAnObjectOfTexts) {
  // Arrays, bare strings, non-string values and truncated text are all refused, while an unknown
  // key does not make the text refused.
  for (const char* bad : {"[]", "\"x\"", R"({"chooseOutput": 3})", "{"}) {
    EXPECT_FALSE(ParseDialogTexts(bad)) << bad;
  }
  EXPECT_TRUE(ParseDialogTexts(R"({"unknown": "kept out"})"));
}

}  // namespace
}  // namespace zelk
