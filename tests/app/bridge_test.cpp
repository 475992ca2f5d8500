/*
 * Starts the server through ZelkServer with its own environment and checks its HTTP bridge end to
 * end. The checks cover the token and host rules, the call endpoint's status codes and messages,
 * the events sent while calls run, the files written under the data folder and the served UI
 * assets. Each test starts a fresh server through BridgeTest::Start, with XDG_DATA_HOME pointing
 * at a temporary folder so that settings and sessions land under data_. Most tests call
 * InitializeApplication first, because session calls answer "session scope not initialized" until
 * a session is open. Events are collected after ListenEvents and read in arrival order with
 * WaitForEvents.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "backend/base/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zelk_server.h"

namespace zelk {
namespace {

using nlohmann::json;
using testing::TempFolder;
using testing::ZelkServer;

// Keeps only the event names, so a sequence can be compared as one vector.
std::vector<std::string> Names(const std::vector<ZelkServer::Event>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) names.push_back(event.name);
  return names;
}

class BridgeTest : public ::testing::Test {
 protected:
  // SESSION_ID defaults to empty so that no session opens at start; entries in extra replace these
  // defaults. EXPECT is used because gtest's ASSERT macros cannot return from a function that
  // returns a value.
  std::unique_ptr<ZelkServer> Start(std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> environment{{"XDG_DATA_HOME", data_.Path()}, {"SESSION_ID", ""}};
    for (auto& [name, value] : extra) environment[name] = value;
    auto server = std::make_unique<ZelkServer>(environment);
    EXPECT_TRUE(server->Started());
    return server;
  }
  // Session folders live under zelk/sessions in the data folder, each one named by its session id.
  std::string Sessions() const { return data_.Path() + "/zelk/sessions"; }
  // Temporary folder for each test, used as XDG_DATA_HOME.
  TempFolder data_;
};

TEST_F(BridgeTest, RequestsWithoutTokenOrFromForeignHostsAreRefused) {
  auto server = Start();
  auto client = server->Client();
  // Without a token, or with a wrong bearer token, both calls and the event stream answer 401.
  EXPECT_EQ(client.Post("/api/call/GetAppSettings", "[]", "application/json")->status, 401);
  EXPECT_EQ(client.Post("/api/call/GetAppSettings", {{"Authorization", "Bearer wrong"}}, "[]", "application/json")->status, 401);
  EXPECT_EQ(client.Get("/api/events")->status, 401);
  // A valid token does not help when the Host header names another host (403), nor when the Origin
  // header names another site.
  httplib::Headers forged = server->Auth();
  forged.emplace("Host", "attacker.example:80");
  EXPECT_EQ(client.Get("/api/runtime", forged)->status, 403);
  httplib::Headers foreign = server->Auth();
  foreign.emplace("Origin", "http://attacker.example");
  EXPECT_EQ(client.Post("/api/call/GetAppSettings", foreign, "[]", "application/json")->status, 403);
  // With the right token and no extra headers, the runtime endpoint reports browser mode.
  EXPECT_EQ(client.Get("/api/runtime", server->Auth())->body, R"({"mode":"browser"})");
}

TEST_F(BridgeTest, TokenAddressSetsTheCookieAndRedirects) {
  auto server = Start();
  auto client = server->Client();
  // Opening the page with ?token= trades the token for a cookie and redirects to "/".
  auto login = client.Get(("/?token=" + server->Token()).c_str());
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 302);
  EXPECT_EQ(login->get_header_value("Location"), "/");
  std::string cookie = login->get_header_value("Set-Cookie");
  // A cookie of this run's own: another zelk on this machine has another port.
  const std::string name = "zelk_token_" + std::to_string(server->Port());
  // The cookie must carry the token and be HttpOnly and SameSite=Strict.
  EXPECT_NE(cookie.find(name + "=" + server->Token()), std::string::npos);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  auto call = client.Post("/api/call/GetAppSettings", {{"Cookie", name + "=" + server->Token()}}, "[]",
                          "application/json");
  EXPECT_EQ(call->status, 200);
  // A wrong token in the address is refused with 401, while "/" itself is served as HTML without
  // any token.
  EXPECT_EQ(client.Get("/?token=wrong")->status, 401);
  auto index = client.Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_NE(index->get_header_value("Content-Type").find("text/html"), std::string::npos);
}

TEST_F(BridgeTest, BadCallsAreAnsweredWithStatusAndMessage) {
  auto server = Start();
  struct Case {
    std::string method;
    std::string body;
    int status;
    std::string fragment;
  };
  // Each case pairs a body with its status and a fragment of the message. They cover a non-array
  // body, a body that is not JSON, a wrong count or type of arguments, an fps that cannot be read
  // (the message names video.fps), an unknown method (404) and 1000 nested arrays, which are
  // refused for their depth.
  const Case cases[] = {
      {"GetProject", "{}", 400, "JSON array"},
      {"GetProject", "not json", 400, "JSON array"},
      {"Greet", "[]", 400, "takes 1 argument"},
      {"Greet", "[1]", 400, "must be a string"},
      {"UpdateProjectSetting", R"([{"video":{"fps":29.97}}])", 400, "video.fps"},
      {"NoSuchMethod", "[]", 404, "unknown method"},
      {"Greet", std::string(1000, '[') + std::string(1000, ']'), 400, "nested"},
  };
  auto client = server->Client();
  for (const auto& c : cases) {
    auto response = client.Post(("/api/call/" + c.method).c_str(), server->Auth(), c.body, "application/json");
    ASSERT_TRUE(response) << c.method;
    EXPECT_EQ(response->status, c.status) << c.method << " " << c.body.substr(0, 40);
    EXPECT_NE(response->body.find(c.fragment), std::string::npos) << response->body;
  }
}

TEST_F(BridgeTest, CreatingAProjectAnnouncesItAndCallsPromptedByTheEventSeeIt) {
  auto server = Start();
  ASSERT_EQ(server->Call("InitializeApplication").first, 200);
  json projectSeenOnEvent;
  ZelkServer* raw = server.get();
  server->ListenEvents([&, raw](const ZelkServer::Event& event) {
    // The listener calls GetProject when the session event arrives, checking that the project can
    // already be read at that moment.
    if (event.name == "updateStateSession") projectSeenOnEvent = raw->Call("GetProject").second;
  });
  auto [status, body] = server->Call("CreateNewProject");
  ASSERT_EQ(status, 200);
  // A call that returns nothing answers {"result": null}.
  EXPECT_EQ(body, json({{"result", nullptr}}));
  // The new session's documents, then the start screen's list.
  auto events = server->WaitForEvents(6);
  ASSERT_EQ(Names(events), (std::vector<std::string>{"updateStateSession", "updateStateProject", "updateStateResources",
                                                     "updateStateProjectSetting", "updateStateTimeline",
                                                     "updateStateProjects"}));
  ASSERT_EQ(events[0].data.size(), 1u);
  ASSERT_EQ(events[0].data[0].size(), 1u);
  // The session event carries only the new session's uuid, which also names its folder.
  std::string uuid = events[0].data[0]["uuid"];
  ASSERT_TRUE(projectSeenOnEvent.contains("result")) << projectSeenOnEvent.dump();
  EXPECT_EQ(projectSeenOnEvent["result"]["version"], "1.0.0");

  std::set<std::string> entries;
  // Directories get a trailing slash so that files and folders are told apart in the set.
  for (const auto& entry : std::filesystem::directory_iterator(Sessions() + "/" + uuid)) {
    entries.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  }
  EXPECT_EQ(entries, (std::set<std::string>{"project.json", "project-settings.json", "resources.json", "timeline.json",
                                            "resources/", "cache/"}));
  EXPECT_TRUE(std::filesystem::is_empty(Sessions() + "/" + uuid + "/resources"));
  EXPECT_EQ(testing::ReadFile(Sessions() + "/" + uuid + "/resources.json"), "{\n  \"resources\": []\n}");
  auto project = server->Call("GetProject").second["result"];
  // The project id differs from the session uuid, and the creation and update times are equal for
  // a project not yet changed.
  EXPECT_NE(project["id"], uuid);
  EXPECT_EQ(project["createdAt"], project["updatedAt"]);
}

TEST_F(BridgeTest, AProjectOpensWithNothingToUndoAndTheDemoOpensAgainRatherThanTwice) {
  auto server = Start();
  ASSERT_EQ(server->Call("InitializeApplication").first, 200);
  // Counts of the undoable and redoable steps.
  const json empty = {{"undo", 0}, {"redo", 0}};
  const auto history = [&] { return server->Call("GetTimelineHistory").second["result"]; };
  const auto projects = [&] { return server->Call("ListProjects").second["result"]; };

  // Building the demo saves its timeline more than once: none of it is a step.
  ASSERT_EQ(server->Call("OpenDemoProject", json::array({"デモ"})).first, 200);
  // Opening the demo leaves no steps to undo.
  EXPECT_EQ(history(), empty);
  ASSERT_EQ(projects().size(), 1u);
  const std::string demo = projects()[0]["id"];
  EXPECT_EQ(projects()[0]["name"], "デモ");
  EXPECT_EQ(projects()[0]["demo"], true);

  // A change can be undone until the project is opened again; the change stays.
  json timeline = server->Call("GetTimeline").second["result"];
  // The event count is kept; removing the first event makes one undo step.
  const size_t events = timeline["timeline"].size();
  timeline["timeline"].erase(timeline["timeline"].begin());
  ASSERT_EQ(server->Call("UpdateTimeline", json::array({timeline})).first, 200);
  EXPECT_EQ(history(), json({{"undo", 1}, {"redo", 0}}));
  // Creating another project clears the history, and reopening the demo also starts with none,
  // while its timeline keeps events - 1 entries.
  ASSERT_EQ(server->Call("CreateProject", json::array({"Other"})).first, 200);
  EXPECT_EQ(history(), empty);
  ASSERT_EQ(server->Call("OpenProject", json::array({demo})).first, 200);
  EXPECT_EQ(history(), empty);
  EXPECT_EQ(server->Call("GetTimeline").second["result"]["timeline"].size(), events - 1);

  // "Open demo project" again opens the same demo; a fresh copy only when asked for.
  ASSERT_EQ(server->Call("CloseProject").first, 200);
  // Opening the demo under another name reuses the edited demo (still events - 1), so there are
  // two projects: the demo and "Other". CreateDemoProject then adds a third project with the full
  // timeline.
  ASSERT_EQ(server->Call("OpenDemoProject", json::array({"Demo"})).first, 200);
  EXPECT_EQ(projects().size(), 2u);
  EXPECT_EQ(server->Call("GetTimeline").second["result"]["timeline"].size(), events - 1);
  ASSERT_EQ(server->Call("CreateDemoProject", json::array({"Demo"})).first, 200);
  EXPECT_EQ(projects().size(), 3u);
  EXPECT_EQ(server->Call("GetTimeline").second["result"]["timeline"].size(), events);
  EXPECT_EQ(history(), empty);
}

TEST_F(BridgeTest, TheUsersFilesAreTheirsAloneWhateverTheUmask) {
  // The umask is set before the server starts and restored right after, so the server starts under
  // 022 and the rest of the test runs under the previous mask.
  const mode_t previous = ::umask(022);  // the usual umask: new files readable by all
  auto server = Start();
  ::umask(previous);
  ASSERT_EQ(server->Call("InitializeApplication").first, 200);
  ASSERT_EQ(server->Call("CreateNewProject").first, 200);
  const std::string picture = data_.Path() + "/outside/photo.png";
  // A PNG header is enough for the import to take it.
  testing::WriteFile(picture, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0", 29));
  // AddResources takes one argument, a list of paths, hence the nested array.
  auto added = server->Call("AddResources", json::array({json::array({picture})})).second;
  ASSERT_TRUE(added.contains("result")) << added.dump();
  // This test creates a single project, so the first entry under the sessions folder is its
  // session.
  const std::string session = Sessions() + "/" + std::filesystem::directory_iterator(Sessions())->path().filename().string();
  const std::string stored = session + "/resources/" + added["result"]["resources"][0]["image"]["filePath"].get<std::string>();
  const auto mode = [](const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Only the permission bits are kept, so folders must be exactly 0700 and files exactly 0600,
    // although a 022 umask would leave group and others read access.
    return info.st_mode & 0777;
  };
  for (const std::string& folder : {data_.Path() + "/zelk", Sessions(), session, session + "/resources",
                                    session + "/resources/images"}) {
    EXPECT_EQ(mode(folder), 0700u) << folder;
  }
  for (const std::string& file : {data_.Path() + "/zelk/app-settings.json", session + "/project.json",
                                  session + "/timeline.json", session + "/resources.json", stored}) {
    EXPECT_EQ(mode(file), 0600u) << file;
  }
}

TEST_F(BridgeTest, InitializationRunsOnceAndWritesDefaults) {
  auto server = Start();
  server->ListenEvents();
  // Both calls give the same answer, and a single updateStateAppSettings event is expected.
  EXPECT_EQ(server->Call("InitializeApplication").second, json({{"result", nullptr}}));
  EXPECT_EQ(server->Call("InitializeApplication").second, json({{"result", nullptr}}));
  EXPECT_EQ(Names(server->WaitForEvents(1)), std::vector<std::string>{"updateStateAppSettings"});
  auto settings = json::parse(testing::ReadFile(data_.Path() + "/zelk/app-settings.json"));
  EXPECT_EQ(settings["language"], "");  // none chosen: the page follows the browser
  EXPECT_EQ(settings["voicevox"]["port"], 50021);
  // Without a session, session calls answer with this error text.
  EXPECT_EQ(server->Call("GetProject").second["error"], "session scope not initialized");
}

TEST_F(BridgeTest, SessionIdFromTheEnvironment) {
  // Setup: an empty session folder, and one whose project.json is not JSON.
  std::filesystem::create_directories(Sessions() + "/empty-session");
  std::filesystem::create_directories(Sessions() + "/broken-session");
  testing::WriteFile(Sessions() + "/broken-session/project.json", "{not json");
  struct Case {
    std::string sessionId;
    std::vector<std::string> events;
    bool hasSession;
  };
  // Only an existing, readable id opens its session and adds a session event; an empty, missing,
  // path-like or broken id leaves settings as the only event.
  const Case cases[] = {
      {"", {"updateStateAppSettings"}, false},
      {"missing-session", {"updateStateAppSettings"}, false},
      {"empty-session", {"updateStateAppSettings", "updateStateSession"}, true},
      // An id that cannot be opened is reported, and the start screen shows.
      {"../..", {"updateStateAppSettings"}, false},
      {"broken-session", {"updateStateAppSettings"}, false},
  };
  for (const auto& c : cases) {
    auto server = Start({{"SESSION_ID", c.sessionId}});
    server->ListenEvents();
    EXPECT_EQ(server->Call("InitializeApplication").second, json({{"result", nullptr}})) << c.sessionId;
    const auto events = server->WaitForEvents(c.events.size());
    ASSERT_EQ(Names(events), c.events) << c.sessionId;
    auto project = server->Call("GetProject").second;
    if (c.hasSession) {
      // The opened empty session has no project, so GetProject answers null instead of the scope
      // error.
      EXPECT_EQ(project, json({{"result", nullptr}})) << c.sessionId;
      EXPECT_EQ(events[1].data, json::parse(R"([{"uuid":"empty-session"}])"));
    } else {
      EXPECT_EQ(project["error"], "session scope not initialized") << c.sessionId;
    }
  }

  // Nothing of the bad id stays: projects open as usual afterwards.
  auto server = Start({{"SESSION_ID", "../.."}});
  EXPECT_EQ(server->Call("InitializeApplication").second, json({{"result", nullptr}}));
  EXPECT_EQ(server->Call("InitializeApplication").second, json({{"result", nullptr}}));
  EXPECT_EQ(server->Call("OpenProject", json::array({"empty-session"})).second, json({{"result", nullptr}}));
}

TEST_F(BridgeTest, UpdatingSettingsChecksTheFFmpegProgram) {
  auto server = Start();
  ASSERT_EQ(server->Call("InitializeApplication").first, 200);
  std::string before = testing::ReadFile(data_.Path() + "/zelk/app-settings.json");
  auto settings = server->Call("GetAppSettings").second["result"];
  // A marker key is set so the test can later check that it is kept in memory but never written to
  // the settings file.
  settings["claude"]["apiKey"] = "sk-never-stored";
  // Programs that are not FFmpeg are never taken for it, and the answer says
  // what was found.
  const std::string script = data_.Path() + "/pretend.sh";
  testing::WriteFile(script, "#!/bin/sh\necho 'GNU pretend 1.0'\n");
  ::chmod(script.c_str(), 0755);
  // Each case expects the same prefix, then the path and why it was refused: a failing exit, no
  // output, output not from FFmpeg, a relative name, a folder, and nothing at the path.
  const std::string prefix = "ffmpeg validation failed: ffmpeg executable not found or invalid: ";
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/bin/false", prefix + "/bin/false (-version failed: exit status 1)"},
      {"/bin/true", prefix + "/bin/true (not FFmpeg: -version printed nothing)"},
      {script, prefix + script + " (not FFmpeg: -version printed \"GNU pretend 1.0\")"},
      {"ffmpeg", prefix + "ffmpeg (a full path starting with / is needed)"},
      {data_.Path(), prefix + data_.Path() + " (not an executable file)"},
      {"/nowhere/ffmpeg", prefix + "/nowhere/ffmpeg (nothing is there)"},
  };
  for (const Case& c : cases) {
    settings["ffmpeg"]["executablePath"] = c.path;
    auto refused = server->Call("UpdateAppSettings", json::array({settings})).second;
    EXPECT_EQ(refused["error"], c.error);
  }
  // Refused updates leave the settings file unchanged byte for byte.
  EXPECT_EQ(testing::ReadFile(data_.Path() + "/zelk/app-settings.json"), before);
  // The real one is taken.
  const std::string ffmpeg = FindInPath("ffmpeg");
  ASSERT_FALSE(ffmpeg.empty()) << "this test needs ffmpeg (scripts/install-deps.sh installs it)";
  settings["ffmpeg"]["executablePath"] = ffmpeg;
  EXPECT_EQ(server->Call("UpdateAppSettings", json::array({settings})).second, json({{"result", nullptr}}));

  // An empty path is accepted as it is, with an answer of null.
  settings["ffmpeg"]["executablePath"] = "";
  server->ListenEvents();
  EXPECT_EQ(server->Call("UpdateAppSettings", json::array({settings})).second, json({{"result", nullptr}}));
  EXPECT_EQ(server->Call("GetAppSettings").second["result"]["claude"]["apiKey"], "sk-never-stored");
  // GetAppSettings still answers with the key, but its text does not appear in the settings file.
  EXPECT_EQ(testing::ReadFile(data_.Path() + "/zelk/app-settings.json").find("sk-never-stored"), std::string::npos);
  EXPECT_EQ(Names(server->WaitForEvents(1)), std::vector<std::string>{"updateStateAppSettings"});
}

TEST_F(BridgeTest, InterruptingTheServerEndsItCleanlyWithOpenStreams) {
  auto server = Start();
  server->ListenEvents();
  // Stopping while an event stream is still open must end with status 0.
  EXPECT_EQ(server->Stop(), 0);
}

TEST_F(BridgeTest, UiFilesAreServedInTheStoredFormTheBrowserAccepts) {
  auto server = Start();
  struct Case {
    const char* acceptEncoding;
    const char* encoding;  // of the answer; "" for the file as built
  };
  // Each Accept-Encoding header has its expected form: br when allowed, gzip when br is absent or
  // has q=0, the built file for identity, and br for "*".
  const Case cases[] = {
      {"gzip, deflate, br", "br"}, {"gzip", "gzip"}, {"br;q=0, gzip", "gzip"}, {"identity", ""}, {"*", "br"},
  };
  std::string plain;
  for (const auto& c : cases) {
    // The client decodes what it receives: every form must give the same file.
    auto client = server->Client();
    auto response = client.Get("/assets/index.js", {{"Accept-Encoding", c.acceptEncoding}});
    ASSERT_TRUE(response) << c.acceptEncoding;
    EXPECT_EQ(response->status, 200) << c.acceptEncoding;
    EXPECT_EQ(response->get_header_value("Content-Encoding"), c.encoding) << c.acceptEncoding;
    EXPECT_EQ(response->get_header_value("Vary"), "Accept-Encoding");
    // The first body becomes the reference; the client decodes compressed answers, so every body
    // must equal it.
    if (plain.empty()) plain = response->body;
    EXPECT_EQ(response->body, plain) << c.acceptEncoding;
  }
  // A body over 1000 bytes shows that a real file was compared and not an empty one.
  EXPECT_GT(plain.size(), 1000u);

  // Revalidation of an unchanged file costs no body.
  auto client = server->Client();
  auto first = client.Get("/assets/index.js", {{"Accept-Encoding", "br"}});
  const std::string etag = first->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  // The same tag with the same encoding gives 304 and no body; the same tag with gzip gives 200,
  // because each stored form has its own tag.
  auto again = client.Get("/assets/index.js", {{"Accept-Encoding", "br"}, {"If-None-Match", etag}});
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  auto otherForm = client.Get("/assets/index.js", {{"Accept-Encoding", "gzip"}, {"If-None-Match", etag}});
  EXPECT_EQ(otherForm->status, 200) << "each stored form has its own tag";
}

}  // namespace
}  // namespace zelk
