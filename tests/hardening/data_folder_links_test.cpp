// Symbolic links planted in the data folder, against a real `zelk --serve`:
// whatever the link points at outside the data folder is never read into a
// project, written to, or served.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/hardening/raw_http.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zelk_server.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every file below `folder` with its bytes: what "nothing changed" means.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = Read(entry.path());
  }
  return files;
}

class DataFolderLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Started());
    ASSERT_EQ(server_.Call("InitializeApplication").first, 200);
    ASSERT_EQ(Result(server_.Call("OpenDemoProject", json::array({"Demo"}))), nullptr);
    for (const auto& project : Result(server_.Call("ListProjects"))) {
      if (project["open"] == true) session_ = fs::path(data_.Path()) / "zelk/sessions" / project["id"].get<std::string>();
    }
    ASSERT_FALSE(session_.empty());
    // The outside: a folder and a file a link points at, with a secret in them.
    fs::create_directories(outside_);
    Write(outside_ / "secret.txt", "not zelk's");
    Write(outside_ / "layout.json", R"({"secret":"outside layout"})");
  }

  static json Result(const std::pair<int, json>& answer) {
    EXPECT_EQ(answer.first, 200) << answer.second.dump();
    EXPECT_FALSE(answer.second.contains("error")) << answer.second.dump();
    return answer.second.value("result", json());
  }
  static bool Failed(const std::pair<int, json>& answer) { return answer.second.contains("error"); }

  TempFolder data_;
  TempFolder elsewhere_;
  fs::path outside_ = fs::path(elsewhere_.Path()) / "outside";
  fs::path session_;
  ZelkServer server_{{{"XDG_DATA_HOME", data_.Path()}, {"SESSION_ID", ""}}};
};

TEST_F(DataFolderLinksTest, NothingOutsideIsReadWrittenOrServedThroughALink) {
  const auto outsideBefore = Contents(outside_);
  const std::string timelineBefore = Read(session_ / "timeline.json");

  // The cache folder as a link: layouts and playback copies are not written there.
  fs::remove_all(session_ / "cache");
  fs::create_directory_symlink(outside_, session_ / "cache");
  EXPECT_TRUE(Failed(server_.Call("SaveWorkspaceLayout", json::array({R"({"grid":1})"}))));
  EXPECT_TRUE(Failed(server_.Call("PreparePlayback")));
  EXPECT_EQ(server_.Call("GetWorkspaceLayout").second.dump().find("outside layout"), std::string::npos);
  fs::remove(session_ / "cache");
  fs::create_directory(session_ / "cache");

  // The layout file as a link: never read; saving replaces the link itself.
  fs::create_symlink(outside_ / "layout.json", session_ / "cache/layout.json");
  EXPECT_EQ(server_.Call("GetWorkspaceLayout").second.dump().find("outside layout"), std::string::npos);
  EXPECT_EQ(Result(server_.Call("SaveWorkspaceLayout", json::array({R"({"grid":2})"}))), nullptr);
  EXPECT_FALSE(fs::is_symlink(session_ / "cache/layout.json"));

  // The history folder as a link: a change is saved, its undo version is not
  // written elsewhere.
  fs::remove_all(session_ / "history");
  fs::create_directory_symlink(outside_, session_ / "history");
  json timeline = Result(server_.Call("GetTimeline"));
  timeline["timeline"].erase(timeline["timeline"].size() - 1);
  server_.Call("UpdateTimeline", json::array({timeline}));
  fs::remove(session_ / "history");

  // A history version as a link to a file outside: undo does not copy it in.
  fs::create_directories(session_ / "history/undo");
  Write(outside_ / "version.json", Read(session_ / "timeline.json"));
  fs::create_symlink(outside_ / "version.json", session_ / "history/undo/0000000001.json");
  const std::string timelineNow = Read(session_ / "timeline.json");
  server_.Call("UndoTimeline");
  EXPECT_EQ(Read(session_ / "timeline.json"), timelineNow);
  fs::remove(session_ / "history/undo/0000000001.json");
  fs::remove(outside_ / "version.json");

  // A playback copy replaced by a link: not served; preparing makes a real copy.
  auto prepared = Result(server_.Call("PreparePlayback"));
  ASSERT_TRUE(prepared.contains("url")) << prepared.dump();
  const std::string name = prepared["url"].get<std::string>().substr(prepared["url"].get<std::string>().rfind('/') + 1);
  fs::remove(session_ / "cache" / name);
  fs::create_symlink(outside_ / "secret.txt", session_ / "cache" / name);
  RawConnection connection(server_.Port());
  ASSERT_TRUE(connection.Send("GET " + prepared["url"].get<std::string>() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(server_.Port()) + "\r\nAuthorization: Bearer " + server_.Token() +
                              "\r\nConnection: close\r\n\r\n"));
  const std::string answer = connection.Receive(5s);
  EXPECT_EQ(RawConnection::Status(answer), 404) << answer.substr(0, 200);
  EXPECT_EQ(answer.find("not zelk's"), std::string::npos);
  EXPECT_EQ(Result(server_.Call("PreparePlayback"))["made"], true);
  EXPECT_FALSE(fs::is_symlink(session_ / "cache" / name));

  EXPECT_EQ(Contents(outside_), outsideBefore);
  EXPECT_NE(timelineBefore, "");
}

TEST_F(DataFolderLinksTest, ASessionFolderThatIsALinkIsListedAsDamagedAndNeverOpened) {
  // A complete project elsewhere, linked into the sessions folder.
  fs::copy(session_, outside_ / "project", fs::copy_options::recursive);
  const fs::path linked = session_.parent_path() / "linked-project";
  fs::create_directory_symlink(outside_ / "project", linked);
  const auto before = Contents(outside_);

  bool listed = false;
  for (const auto& project : Result(server_.Call("ListProjects"))) {
    if (project["id"] != "linked-project") continue;
    listed = true;
    EXPECT_NE(project["problem"].get<std::string>(), "") << project.dump();
  }
  EXPECT_TRUE(listed);
  EXPECT_TRUE(Failed(server_.Call("OpenProject", json::array({"linked-project"}))));
  EXPECT_TRUE(Failed(server_.Call("RenameProject", json::array({"linked-project", "mine now"}))));
  EXPECT_TRUE(Failed(server_.Call("DuplicateProject", json::array({"linked-project", "copy"}))));
  EXPECT_EQ(Contents(outside_), before);
}

TEST_F(DataFolderLinksTest, AStoredVersionThatIsNotATimelineIsSkippedNotWrittenBack) {
  json timeline = Result(server_.Call("GetTimeline"));
  const std::string original = Read(session_ / "timeline.json");
  timeline["timeline"].erase(timeline["timeline"].size() - 1);
  ASSERT_EQ(Result(server_.Call("UpdateTimeline", json::array({timeline}))), nullptr);
  const std::string changed = Read(session_ / "timeline.json");
  // A newer version that is no timeline at all sits on top of the real one.
  Write(session_ / "history/undo/0000000099.json", R"({"claude":{"apiKey":"stolen"}})");

  ASSERT_FALSE(Failed(server_.Call("UndoTimeline")));
  EXPECT_EQ(Read(session_ / "timeline.json"), original);
  EXPECT_EQ(Read(session_ / "timeline.json").find("stolen"), std::string::npos);
  EXPECT_NE(changed, original);
}

}  // namespace
}  // namespace zelk::testing
