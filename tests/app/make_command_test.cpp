// `zelk make`, `zelk edit`, `zelk list` and batches, run as a user runs them:
// the built program as a process of its own, with the stand-in model and
// speech engine, its own data folder, and its output read line by line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "backend/base/fd_guard.h"
#include "backend/base/process.h"
#include "tests/fakes/fake_messages_api.h"
#include "tests/fakes/fake_voicevox.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/timeline_fixtures.h"
#include "tests/support/zelk_server.h"

namespace zelk {
namespace {

using nlohmann::json;
using namespace zelk::testing;
using rendering_test::SolidJpeg;
using rendering_test::SolidPng;

// status is the exit code, or -1 when the process did not exit normally, for instance when a
// signal ended it.
struct Outcome {
  int status = -1;
  std::vector<json> lines;  // standard output, one JSON value a line
  std::string out;
  std::string err;
};

// The stand-ins, a data folder whose settings name them (stored by a
// `zelk --serve` as the settings page would), and a working folder.
class CommandLine : public ::testing::Test {
 protected:
  // The settings are stored through a short-lived server the way the settings page stores them.
  // This names the key and the fake engine's host and port in the data folder that every later
  // command-line run reads.
  void SetUp() override {
    std::filesystem::create_directories(work());
    ZelkServer server(environment());
    ASSERT_TRUE(server.Started());
    ASSERT_EQ(server.Call("InitializeApplication").first, 200);
    auto settings = server.Call("GetAppSettings").second["result"];
    settings["claude"]["apiKey"] = kKey;
    settings["voicevox"]["host"] = "127.0.0.1";
    settings["voicevox"]["port"] = engine_.Port();
    ASSERT_EQ(server.Call("UpdateAppSettings", json::array({settings})).second,
              json({{"result", nullptr}}));
  }

  // Shared by the fixture's server and each child process, so both use the same data folder under
  // data_/data and the fake model's address.
  std::map<std::string, std::string> environment() const {
    return {{"XDG_DATA_HOME", data_ / "data"},
            {"SESSION_ID", ""},
            {"ANTHROPIC_BASE_URL", model_.BaseUrl()}};
  }
  std::string work() const { return data_ / "work"; }

  // Runs zelk with these arguments in the working folder, standard output a file.
  Outcome zelk(const std::vector<std::string>& arguments) { return finish(start(arguments)); }

  // Forks without waiting, so a test can interrupt the child before finish collects it. The child
  // changes to the working folder, so relative names such as "one.png" or "-o portrait.mp4"
  // resolve there. It also takes the environment and sends its output to files before executing
  // the built binary. It exits 126 if that setup fails and 127 if the exec does. Every run reopens
  // the same two files for writing, so runs of one fixture must follow one another.
  pid_t start(const std::vector<std::string>& arguments) {
    const std::string outPath = data_ / "stdout", errPath = data_ / "stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(work().c_str()) != 0) ::_exit(126);
      for (const auto& [name, value] : environment()) ::setenv(name.c_str(), value.c_str(), 1);
      if (!std::freopen(outPath.c_str(), "w", stdout) ||
          !std::freopen(errPath.c_str(), "w", stderr))
        ::_exit(126);
      // execv takes non-const char pointers; the strings stay alive because the child either
      // replaces its image or exits without returning.
      std::vector<char*> argv = {const_cast<char*>("zelk")};
      for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv((std::string(ZELK_BINARY_DIR) + "/zelk").c_str(), argv.data());
      ::_exit(127);
    }
    return pid;
  }

  Outcome finish(pid_t pid) {
    Outcome run;
    const std::string outPath = data_ / "stdout", errPath = data_ / "stderr";
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    std::istringstream lines(run.out);
    // Parsed without exceptions: a line that is not JSON becomes a discarded value instead of
    // aborting the test.
    for (std::string line; std::getline(lines, line);)
      run.lines.push_back(json::parse(line, nullptr, false));
    return run;
  }

  // The type of each resource a request names ("image", "video"…): the ids
  // the prompt lists, looked up in the projects of the data folder.
  std::vector<std::pair<std::string, std::string>> resourcesOf(
      const fakes::FakeMessagesApi::Request& request) const {
    std::map<std::string, std::string> types;
    // With an error code, a sessions folder that does not exist yet yields an empty iteration
    // instead of an exception.
    std::error_code none;
    for (const auto& project :
         std::filesystem::directory_iterator(data_ / "data/zelk/sessions", none)) {
      const json resources =
          json::parse(ReadFile(project.path() / "resources.json"), nullptr, false);
      // A project whose resources.json is missing or unreadable parses as a discarded value and is
      // passed over.
      if (!resources.is_object() || !resources["resources"].is_array()) continue;
      for (const auto& resource : resources["resources"]) types[resource["id"]] = resource["type"];
    }
    static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    std::vector<std::pair<std::string, std::string>> named;
    for (std::sregex_iterator it(request.body.begin(), request.body.end(), uuid), end; it != end;
         ++it) {
      const auto type = types.find(it->str());
      if (type == types.end()) continue;
      if (std::none_of(named.begin(), named.end(),
                       [&](const auto& seen) { return seen.first == type->first; }))
        named.emplace_back(*type);
    }
    return named;
  }

  // The model: a request for a new timeline is answered with one that shows
  // each resource of the project for a second, beside two speech lines; the
  // other requests (the re-timing, the review) change nothing.
  void ModelWritesTimelines() {
    // Only a request holding the creation phrase gets a timeline; every other request gets the
    // empty patch "[]". Resource k runs from second k to k+1, and the two speech lines cover 0 to
    // 1 and 1 to 2. With three resources the video lasts three seconds; with none it lasts the two
    // seconds of speech.
    model_.AnswerWith([this](const fakes::FakeMessagesApi::Request& request) {
      namespace build = domain::models::build;
      fakes::FakeMessagesApi::Answer answer;
      if (request.body.find("Please create a video timeline JSON") == std::string::npos) {
        answer.text = Fenced("json-patch", "[]");
        return answer;
      }
      json events = json::array();
      int second = 0;
      for (const auto& [id, type] : resourcesOf(request)) {
        // Any type other than "video" is shown as an image entry.
        const auto entry = type == "video" ? build::VideoEntry(id) : build::ImageEntry(id);
        events.push_back(
            EventJson(build::SizedByFrameWidth(build::ImageEvent(second, second + 1, {entry}), 1)));
        ++second;
      }
      events.push_back(SpeechEventJson("こんにちは", "A", "00:00:00.0", "00:00:01.0"));
      events.push_back(SpeechEventJson("またね", "B", "00:00:01.0", "00:00:02.0"));
      answer.text = Fenced("json", TimelineJson(events));
      return answer;
    });
  }

  // Each test searches the command's outputs for this value to show it never reaches them.
  static constexpr const char* kKey = "sk-command-line-secret";
  TempFolder data_;
  fakes::FakeMessagesApi model_;
  fakes::FakeVoiceVox engine_;
};

// Width, height and seconds of a video, by ffprobe.
struct Probed {
  int width = 0, height = 0;
  double seconds = 0;
};
// Asks ffprobe for the first video stream's size and the container's duration, which the JSON
// gives as a string, hence stod. If ffprobe cannot run, EXPECT records the failure and zeros are
// returned, so the caller's comparisons fail as well.
Probed Probe(const std::string& path) {
  auto probed = RunProcess("ffprobe",
                           {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height:format=duration", "-of", "json", path},
                           {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
  EXPECT_TRUE(probed) << "ffprobe is needed (scripts/install-deps.sh): "
                      << (probed ? "" : probed.error().Text());
  if (!probed) return {};
  const json info = json::parse(probed->output);
  return {info["streams"][0]["width"], info["streams"][0]["height"],
          std::stod(info["format"]["duration"].get<std::string>())};
}

// Collapses consecutive lines of the same stage into one entry and ignores lines without a stage,
// such as the final summary. project, import, import, generation gives project, import,
// generation; a stage entered again after another would appear twice.
std::vector<std::string> Stages(const Outcome& run) {
  std::vector<std::string> stages;
  for (const auto& line : run.lines)
    if (line.contains("stage") && (stages.empty() || stages.back() != line["stage"]))
      stages.push_back(line["stage"]);
  return stages;
}

TEST_F(CommandLine, MakeTurnsPicturesAndAClipIntoAVoicedCheckedVideo) {
  WriteFile(work() + "/one.png", SolidPng(64, 48, {200, 40, 40, 255}));
  WriteFile(work() + "/two.jpg", SolidJpeg(64, 48, {40, 200, 40, 255}));
  ASSERT_TRUE(MakeClip(work() + "/clip.mp4", ClipKind::Colours));
  ModelWritesTimelines();

  // --voice B=voicevox:3 and A=builtin:en-us are checked below as styleId 3 for B and as the
  // engine builtin with voice en-us for A.
  const Outcome run =
      zelk({"make", "Two pictures and a clip, greeted by two voices", "one.png", "two.jpg",
            "clip.mp4", "--format", "1:1", "--quality", "draft", "--project", "Greeting", "--voice",
            "B=voicevox:3", "--voice", "A=builtin:en-us"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  // Each stage in its order, every line a JSON object with the four members.
  EXPECT_EQ(Stages(run), (std::vector<std::string>{"project", "import", "generation", "voicing",
                                                   "timing", "checks", "rendering"}))
      << run.out;
  // The last line is left out: it is the summary, with its own members.
  for (size_t i = 0; i + 1 < run.lines.size(); ++i) {
    for (const char* member : {"stage", "done", "total", "message"})
      EXPECT_TRUE(run.lines[i].contains(member)) << run.out;
  }
  const json last = run.lines.back();
  EXPECT_EQ(last["output"], work() + "/Greeting.mp4");
  EXPECT_EQ(last["name"], "Greeting");
  EXPECT_EQ(last["duration"], 3.0) << last;  // three resources, a second each
  EXPECT_EQ(last["problems"]["error"], 0) << last;
  EXPECT_GT(last["tokens"]["input"].get<int>(), 0);

  // The timeline the model wrote passed the checks of its form and was voiced.
  const std::string folder = last["folder"];
  const json timeline = json::parse(ReadFile(folder + "/timeline.json"));
  int voiced = 0;
  for (const auto& event : timeline["timeline"])
    if (event.contains("text2speech") && event["text2speech"].contains("audio")) ++voiced;
  EXPECT_EQ(voiced, 2) << timeline.dump();
  // The voices asked for are the project's: a VOICEVOX style, and another engine's voice.
  const json settings = json::parse(ReadFile(folder + "/project-settings.json"));
  EXPECT_EQ(settings["voices"]["B"]["styleId"], 3);
  EXPECT_EQ(settings["voices"]["A"]["engine"], "builtin");
  EXPECT_EQ(settings["voices"]["A"]["voice"], "en-us");

  // The 1:1 format is expected to render at 1080 by 1080.
  const Probed video = Probe(last["output"]);
  EXPECT_EQ(video.width, 1080);
  EXPECT_EQ(video.height, 1080);
  EXPECT_NEAR(video.seconds, 3.0, 0.25);

  // The project is listed like any other, and the key was never shown.
  const Outcome listed = zelk({"list", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  ASSERT_EQ(listed.lines.size(), 1u) << listed.out;
  EXPECT_EQ(listed.lines[0]["name"], "Greeting");
  EXPECT_EQ(listed.lines[0]["duration"], 3.0);
  // The key is searched for in all four texts, standard output and error of both runs.
  for (const auto* text : {&run.out, &run.err, &listed.out, &listed.err})
    EXPECT_EQ(text->find(kKey), std::string::npos);
}

TEST_F(CommandLine, PortraitFormatRendersTenEightyByNineteenTwenty) {
  // With no files given, only the two speech lines remain, so the video is two seconds long.
  ModelWritesTimelines();
  const Outcome run = zelk({"make", "A portrait greeting", "--format", "9:16", "--quality", "draft",
                            "--no-review", "-o", "portrait.mp4"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const Probed video = Probe(work() + "/portrait.mp4");
  EXPECT_EQ(video.width, 1080);
  EXPECT_EQ(video.height, 1920);
}

TEST_F(CommandLine, ARefusalEndsWithItsCodeAndLeavesTheProjectListed) {
  WriteFile(work() + "/one.png", SolidPng(64, 48, {200, 40, 40, 255}));
  // A streamed answer that stops with reason refusal; the run ends with status 1 and names the
  // code in its last line and in standard error.
  model_.Push({.kind = fakes::FakeMessagesApi::Answer::Kind::Stream,
               .text = "I cannot help with that.",
               .stopReason = "refusal"});
  const Outcome run =
      zelk({"make", "Something the model refuses", "one.png", "--project", "Refused"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back()["failure"]["code"], "model.refusal") << run.out;
  EXPECT_EQ(run.lines.back()["failure"]["explanation"],
            "The model declined this request. Try wording it differently.");
  EXPECT_NE(run.err.find("model.refusal"), std::string::npos) << run.err;
  // What was done stays: the project, with its picture.
  const Outcome listed = zelk({"list", "--json"});
  ASSERT_EQ(listed.lines.size(), 1u) << listed.out;
  EXPECT_EQ(listed.lines[0]["name"], "Refused");
  EXPECT_FALSE(std::filesystem::exists(work() + "/Refused.mp4"));
}

TEST_F(CommandLine, ABatchGoesOnPastAFailedJobAndSaysSoInItsStatus) {
  ModelWritesTimelines();
  // The blank line counts: jobs are numbered by their line in the file, so the third description
  // is job 4. The map below is keyed by that number because two jobs run at once and their lines
  // come in no fixed order.
  WriteFile(work() + "/jobs.jsonl",
            R"({"description": "First", "output": "first.mp4", "no-review": true})"
            "\n"
            R"({"description": "Second", "files": ["missing.png"], "output": "second.mp4"})"
            "\n\n"
            R"({"description": "Third", "output": "third.mp4", "format": "1:1", "no-review": true})"
            "\n");
  // The options beside --batch are every job's, unless its line says otherwise.
  const Outcome run = zelk(
      {"make", "--batch", "jobs.jsonl", "--jobs", "2", "--quality", "draft", "--format", "9:16"});
  // One failed job makes the whole batch end with status 1, while the failed job itself reports
  // exit 2 for its missing file.
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  ASSERT_EQ(run.lines.size(), 3u) << run.out;
  std::map<int, json> outcomes;
  for (const auto& line : run.lines) outcomes[line["job"].get<int>()] = line;
  EXPECT_EQ(outcomes[1]["status"], "done");
  EXPECT_EQ(outcomes[2]["status"], "failed");
  EXPECT_EQ(outcomes[2]["exit"], 2);
  EXPECT_NE(outcomes[2]["failure"]["error"].get<std::string>().find("missing.png"),
            std::string::npos)
      << outcomes[2];
  EXPECT_EQ(outcomes[4]["status"], "done");
  EXPECT_TRUE(std::filesystem::exists(work() + "/first.mp4"));
  EXPECT_FALSE(std::filesystem::exists(work() + "/second.mp4"));
  // The first job takes the batch's 9:16 and is 1920 high; the third's own 1:1 gives it 1080.
  EXPECT_EQ(Probe(work() + "/first.mp4").height, 1920);
  EXPECT_EQ(Probe(work() + "/third.mp4").height, 1080);
}

TEST_F(CommandLine, EditByNameChangesTheTimelineAndRenders) {
  ModelWritesTimelines();
  // The project starts with only the two speech lines, two seconds long.
  ASSERT_EQ(zelk({"make", "A greeting", "--project", "Hello", "--quality", "draft", "--no-review"})
                .status,
            0);
  // The edit adds a caption from the second second to the fourth.
  namespace build = domain::models::build;
  const json caption = EventJson(build::TextEvent("00:00:02.0", "00:00:04.0", "Bye",
                                                  build::Style(24, "FFFFFF", 0.8, 1.2),
                                                  {{0.5, 0.5, std::nullopt}}, 1));
  // The patch appends the caption, so the timeline now ends at its fourth second: 4.0 instead of
  // 2.0.
  model_.PushText(
      Fenced("json-patch",
             json::array({{{"op", "add"}, {"path", "/timeline/-"}, {"value", caption}}}).dump()));
  const Outcome run = zelk({"edit", "Hello", "Make the goodbye longer", "-o", "edited.mp4"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.lines.back()["duration"], 4.0) << run.out;
  EXPECT_NEAR(Probe(work() + "/edited.mp4").seconds, 4.0, 0.25);

  // While the window (here a server) has the model work on the project, an
  // edit from the command line is refused as busy; and while a command line
  // job holds it, so is the window's.
  const std::string id = run.lines.back()["project"];
  ZelkServer window(environment());
  ASSERT_EQ(window.Call("InitializeApplication").first, 200);
  ASSERT_EQ(window.Call("OpenProject", json::array({id})).second, json({{"result", nullptr}}));
  // The delay keeps the window's edit waiting on the model. The loop waits up to ten seconds for
  // the fake to receive one more request, which shows that the window's edit is under way before
  // the command-line edit is tried.
  model_.Push({.kind = fakes::FakeMessagesApi::Answer::Kind::Stream,
               .text = Fenced("json-patch", "[]"),
               .delay = std::chrono::milliseconds(1500)});
  const size_t asked = model_.Requests().size();
  std::thread editing([&] { window.Call("EditTimeline", json::array({"Slower"})); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (model_.Requests().size() == asked && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Outcome busy = zelk({"edit", "Hello", "Once more"});
  editing.join();
  EXPECT_EQ(busy.status, 1) << busy.err;
  EXPECT_EQ(busy.lines.back()["failure"]["code"], "project.busy") << busy.out;

  const std::string folder = run.lines.back()["folder"];
  // Holding an exclusive, non-blocking lock on .zelk-busy in the project folder plays the part of
  // a command-line job, and the window must refuse its edit while the lock is held.
  FdGuard held(::open((folder + "/.zelk-busy").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(::flock(held.Get(), LOCK_EX | LOCK_NB), 0);
  const auto refused = window.Call("EditTimeline", json::array({"Now"})).second;
  EXPECT_EQ(refused["code"], "project.busy") << refused.dump();
}

TEST_F(CommandLine, AnExistingOutputIsKeptUnlessOverwriteIsGiven) {
  ModelWritesTimelines();
  WriteFile(work() + "/taken.mp4", "keep me");
  const Outcome refused =
      zelk({"make", "A greeting", "-o", "taken.mp4", "--quality", "draft", "--no-review"});
  // Status 2 comes before anything is made: the old file keeps its content and no project appears
  // in the list.
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(work() + "/taken.mp4"), "keep me");
  // Refused before anything was made: no project.
  EXPECT_TRUE(zelk({"list", "--json"}).lines.empty());

  const Outcome replaced = zelk({"make", "A greeting", "-o", "taken.mp4", "--overwrite",
                                 "--quality", "draft", "--no-review"});
  ASSERT_EQ(replaced.status, 0) << replaced.out << replaced.err;
  // Over 1.5 seconds, so the file is now the two-second video, not the text written earlier.
  EXPECT_GT(Probe(work() + "/taken.mp4").seconds, 1.5);
}

TEST_F(CommandLine, AnInterruptedRenderingLeavesNoVideo) {
  ModelWritesTimelines();
  const pid_t zelkProcess = start({"make", "A greeting", "-o", "cut.mp4", "--format", "16:9",
                                   "--fps", "60", "--quality", "high", "--no-review"});
  // Interrupted once frames are being made.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls the shared stdout file for a frames member, which shows that rendering is under way, for
  // up to a minute before sending SIGTERM.
  while (ReadFile(data_ / "stdout").find("\"frames") == std::string::npos &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(zelkProcess, SIGTERM);
  const Outcome run = finish(zelkProcess);
  // An interrupted run ends with status 130 and render.cancelled. The working folder started
  // empty, so anything found there afterwards was left by the cancelled rendering.
  EXPECT_EQ(run.status, 130) << run.out << run.err;
  EXPECT_EQ(run.lines.back()["failure"]["code"], "render.cancelled") << run.out;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(work()))
    left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty()) << left.front();
}

// What a hurried user types wrong is a bad usage (2); a missing model key is
// "not configured" (3). Nothing is made either way.
TEST_F(CommandLine, MistakesAreRefusedWithTheirStatus) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string told;
  };
  const Case cases[] = {
      {{"make"}, 2, "needs a description"},
      {{"make", "x", "nowhere.png"}, 2, "no such file"},
      {{"make", "x", "--format", "3:2"}, 2, "--format needs"},
      {{"make", "x", "--quality", "best"}, 2, "--quality needs"},
      {{"make", "x", "--voice", "A=espeak:en"}, 2, "--voice needs"},
      {{"make", "x", "--fps", "500"}, 2, "fps"},
      {{"make", "x", "-o", "/no/such/folder/x.mp4"}, 2, "/no/such/folder"},
      {{"edit", "Nobody", "anything"}, 2, "project.not_found"},
      {{"make", "x", "--batch", "none.jsonl"}, 2, "--batch takes"},
  };
  // Each case is labelled by its last argument; the status and a phrase of standard error must
  // both match.
  for (const auto& c : cases) {
    const Outcome run = zelk(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments.back() << run.err;
    EXPECT_NE(run.err.find(c.told), std::string::npos) << c.arguments.back() << ": " << run.err;
  }
  // Without a key: the settings of a data folder where none was stored.
  std::filesystem::remove(data_ / "data/zelk/app-settings.json");
  const Outcome run = zelk({"make", "x"});
  EXPECT_EQ(run.status, 3) << run.err;
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back()["failure"]["code"], "model.no_api_key");
  EXPECT_TRUE(zelk({"list", "--json"}).lines.empty());
}

}  // namespace
}  // namespace zelk
