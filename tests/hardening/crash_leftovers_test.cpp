// A zelk killed half way (kill -9 in a rendering, or between a media file and
// its record) leaves files; the next start removes those of its own and
// nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/temp_folder.h"
#include "tests/support/zelk_server.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

std::vector<fs::path> Matching(const fs::path& folder, const std::string& part) {
  std::vector<fs::path> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path());
  }
  return found;
}

TEST(CrashLeftoversTest, AStartAfterAKillMidRenderLeavesNoFileOfOursBehind) {
  TempFolder data;
  TempFolder temporary;
  TempFolder videos;
  const std::map<std::string, std::string> environment{
      {"XDG_DATA_HOME", data.Path()}, {"SESSION_ID", ""}, {"TMPDIR", temporary.Path()}, {"MORVANE_TEMP_DIR", ""}};
  const fs::path output = fs::path(videos.Path()) / "v.mp4";
  fs::path session;
  {
    ZelkServer first(environment);
    ASSERT_TRUE(first.Started());
    ASSERT_EQ(first.Call("InitializeApplication").first, 200);
    ASSERT_EQ(first.Call("OpenDemoProject", json::array({"Demo"})).first, 200);
    const json projects = first.Call("ListProjects").second["result"];
    ASSERT_EQ(projects.size(), 1u);
    session = fs::path(data.Path()) / "zelk/sessions" / projects[0]["id"].get<std::string>();
    // A long video, so that the rendering is surely caught half way.
    json timeline = first.Call("GetTimeline").second["result"];
    for (auto& event : timeline["timeline"]) {
      for (const char* kind : {"image", "text", "audio", "text2speech"}) {
        if (event.contains(kind) && event[kind].is_object()) event[kind]["endTime"] = "00:10:00.000";
      }
    }
    ASSERT_EQ(first.Call("UpdateTimeline", json::array({timeline})).first, 200);

    std::thread rendering([&] { (void)first.Call("RenderVideo", json::array({output.string()})); });
    for (int i = 0; i < 600 && Matching(videos.Path(), ".v.partial-").empty(); ++i) std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(500ms);
    ::kill(first.Pid(), SIGKILL);
    rendering.join();
  }
  ASSERT_FALSE(Matching(videos.Path(), ".v.partial-").empty()) << "the rendering never started";
  ASSERT_FALSE(Matching(temporary.Path(), "morvane-").empty());
  // Its rendering folder is a minute old by the time a user starts again.
  for (const auto& folder : Matching(temporary.Path(), "morvane-")) {
    fs::last_write_time(folder, fs::file_time_type::clock::now() - 2min);
  }
  // What a kill between other writes leaves: a save's temporary file and a
  // recording whose record was never written.
  std::ofstream(session / ".timeline.json.tmp-Kill9x") << "{";
  const fs::path orphan = session / "resources/audio/0c4d2d1e-5a6b-4c7d-8e9f-0a1b2c3d4e5f.wav";
  std::ofstream(orphan) << "RIFF";
  const auto kept = [&] {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(session / "resources")) {
      if (entry.is_regular_file() && entry.path() != orphan) files.push_back(entry.path());
    }
    return files;
  }();
  ASSERT_FALSE(kept.empty());

  ZelkServer second(environment);
  ASSERT_TRUE(second.Started());
  ASSERT_EQ(second.Call("InitializeApplication").first, 200);
  EXPECT_TRUE(Matching(videos.Path(), ".v.partial-").empty());
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(Matching(temporary.Path(), "morvane-").empty());
  EXPECT_TRUE(Matching(session, ".tmp-").empty());
  EXPECT_FALSE(fs::exists(orphan));
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  // The project opens with its media.
  const json projects = second.Call("ListProjects").second["result"];
  ASSERT_EQ(projects.size(), 1u);
  ASSERT_EQ(second.Call("OpenProject", json::array({projects[0]["id"]})).first, 200);
  EXPECT_FALSE(second.Call("GetResources").second["result"]["resources"].empty());
}

}  // namespace
}  // namespace zelk::testing
