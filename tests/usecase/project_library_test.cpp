/*
 * These tests drive the project library and project creation over a temporary data folder, where
 * each project lives under zelk/sessions/<id> and deleted ones under zelk/trash/<id>. The
 * `Library` fixture builds both over one documents factory, timer, UUID generator and recording
 * emitter, so projects one makes are seen by the other and every emitted event can be counted. The
 * tests cover listing with its order and problems, renaming, duplicating, deleting, restoring and
 * emptying the trash. They also check the rules a name or an id must meet, and that a project.json
 * without a name round-trips byte for byte. The last test covers the workspace layout kept in a
 * session's cache.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/domain/models/json_codec.h"
#include "backend/usecase/project_creation.h"
#include "backend/usecase/project_library.h"
#include "backend/usecase/workspace_layout.h"
#include "tests/support/session_fixture.h"

namespace zelk::usecase {
namespace {

namespace fs = std::filesystem;
using namespace zelk::testing;

// A data folder with the library and the creation of projects over it.
struct Library {
  // `userData` must exist before the factory is built from it; creation and library then share
  // that one factory.
  Library() {
    userData = std::make_shared<FixedUserData>(root.Path());
    auto documents = infrastructure::repository::NewSessionDocumentsRepositoriesFactory(userData);
    creation = NewProjectCreation(documents, timer, uuid, emitter);
    library = std::make_shared<ProjectLibrary>(userData, timer, uuid, emitter, documents);
  }
  // The returned uuid is also the project's folder name, which `Folder` and `Trash` turn into
  // paths.
  std::string Create(const std::string& name) { return creation->CreateNewProject(name)->uuid; }
  std::string Folder(const std::string& id) const { return root.Path() + "/zelk/sessions/" + id; }
  std::string Trash(const std::string& id) const { return root.Path() + "/zelk/trash/" + id; }

  TempFolder root;
  std::shared_ptr<FixedUserData> userData;
  std::shared_ptr<domain::system::ITimer> timer = infrastructure::system::NewTimer();
  std::shared_ptr<domain::system::IUuidGenerator> uuid = infrastructure::system::NewUuidGenerator();
  std::shared_ptr<RecordingEmitter> emitter = std::make_shared<RecordingEmitter>();
  std::shared_ptr<ProjectCreation> creation;
  std::shared_ptr<ProjectLibrary> library;
};

// Listing is ordered by the newest change, and a project whose documents fail to read still
// appears, carrying a problem instead of being dropped.
TEST(ProjectLibraryTest, ListsEveryProjectNewestChangeFirstAndADamagedOneWithItsProblem) {
  Library l;
  const std::string first = l.Create("First");
  const std::string damaged = l.Create("Damaged");
  const std::string last = l.Create("");
  // Truncated JSON, so this timeline cannot be decoded.
  WriteFile(l.Folder(damaged) + "/timeline.json", "{\"timeline\": [ {\"type\": ");
  // The last change makes the first project the newest.
  WriteFile(l.Folder(first) + "/timeline.json",
            R"({"timeline":[{"type":"text","text":{"content":"a","startTime":"00:00:01.0","endTime":"00:00:04.500"}}]})");

  auto projects = l.library->ListProjects();
  ASSERT_TRUE(projects) << projects.error().Text();
  ASSERT_EQ(projects->size(), 3u);
  EXPECT_EQ((*projects)[0].id, first);
  EXPECT_EQ((*projects)[0].name, "First");
  // 4500 ms is the end time 00:00:04.500 of the only event.
  EXPECT_EQ((*projects)[0].durationMs, 4500);
  EXPECT_EQ((*projects)[0].events, 1);
  // The test writes no settings, so this width comes from what creation wrote.
  EXPECT_EQ((*projects)[0].width, 1280);
  EXPECT_EQ((*projects)[0].problem, "");
  EXPECT_EQ((*projects)[1].id, damaged);
  EXPECT_EQ((*projects)[1].name, "Damaged");
  // `rfind(prefix, 0) == 0` is a starts-with check: the problem names the file that failed.
  EXPECT_EQ((*projects)[1].problem.rfind("timeline.json: ", 0), 0u) << (*projects)[1].problem;
  EXPECT_EQ((*projects)[2].id, last);
  EXPECT_EQ((*projects)[2].name, "");
}

// Decoding and then encoding with the default layout must reproduce the stored text exactly,
// including its indentation, fractional second and +09:00 offset; an absent name stays absent.
TEST(ProjectLibraryTest, AProjectWithoutANameIsWrittenBackByteForByte) {
  // As written before projects had names.
  const std::string stored = R"({
  "id": "3f1c2a3e-1b2c-11ef-9c3a-0242ac120002",
  "version": "1.0.0",
  "createdAt": "2024-05-01T10:20:30.5+09:00",
  "updatedAt": "2024-05-01T10:20:30.5+09:00"
})";
  auto project = domain::models::DecodeJson<domain::models::ProjectData>(stored);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->name, "");
  EXPECT_EQ(*domain::models::EncodeJson(*project), stored);
  project->name = "Holiday";
  EXPECT_NE(domain::models::EncodeJson(*project)->find("\"name\": \"Holiday\""), std::string::npos);
}

// Blanks around a name are trimmed, and an empty name removes the key, so the file returns to its
// exact original bytes.
TEST(ProjectLibraryTest, RenamingStoresTheNameAndAnEmptyNameLeavesItOut) {
  Library l;
  const std::string id = l.Create("");
  const std::string original = ReadFile(l.Folder(id) + "/project.json");
  EXPECT_EQ(original.find("\"name\""), std::string::npos);
  ASSERT_TRUE(l.library->RenameProject(id, "  Summer trip  "));
  EXPECT_EQ(l.library->ListProjects()->front().name, "Summer trip");
  ASSERT_TRUE(l.library->RenameProject(id, ""));
  EXPECT_EQ(ReadFile(l.Folder(id) + "/project.json"), original);
}

// Every case goes through both rename and duplicate, and a refusal must change neither
// project.json nor the number of projects.
TEST(ProjectLibraryTest, ANameIsTrimmedAndRefusedWhenItIsLongOrHidesWhatTheListShows) {
  Library l;
  const std::string id = l.Create("Start");
  std::string japanese;
  // The limit counts characters, not bytes: 600 bytes here are accepted while 201 one-byte
  // characters are refused.
  for (int i = 0; i < 200; ++i) japanese += "\xe3\x81\x82";  // あ, 200 characters in 600 bytes
  struct Case {
    const char* what;
    std::string name;
    bool accepted;
    std::string stored;
  };
  const Case cases[] = {
      {"blanks around", "  Trip  ", true, "Trip"},
      {"200 characters of Japanese", japanese, true, japanese},
      {"201 characters", std::string(201, 'a'), false, ""},
      {"ten mebibytes", std::string(10u << 20, 'a'), false, ""},
      {"a NUL", std::string("a\0b", 3), false, ""},
      {"an escape sequence", "\x1b[31mred", false, ""},
      {"a line break", "two\nlines", false, ""},
      {"a C1 control", "a\xc2\x85" "b", false, ""},
      {"a right-to-left override", "evil\xe2\x80\xae" "gnp.exe", false, ""},
      {"a direction isolate", "a\xe2\x81\xa6" "b", false, ""},
      {"not UTF-8", "\xff", false, ""},
  };
  for (const auto& c : cases) {
    // Both are taken again on each pass, because every accepted case adds a duplicate.
    const std::string before = ReadFile(l.Folder(id) + "/project.json");
    const size_t projects = l.library->ListProjects()->size();
    auto renamed = l.library->RenameProject(id, c.name);
    auto duplicated = l.library->DuplicateProject(id, c.name);
    if (!c.accepted) {
      ASSERT_FALSE(renamed) << c.what;
      EXPECT_NE(renamed.error().Text().find("the project name"), std::string::npos) << c.what;
      EXPECT_FALSE(duplicated) << c.what;
      EXPECT_EQ(ReadFile(l.Folder(id) + "/project.json"), before) << c.what;
      EXPECT_EQ(l.library->ListProjects()->size(), projects) << c.what;
      continue;
    }
    ASSERT_TRUE(renamed) << c.what << ": " << renamed.error().Text();
    ASSERT_TRUE(duplicated) << c.what << ": " << duplicated.error().Text();
    // Only the renamed original is checked; the duplicate's stored name is not.
    auto stored = domain::models::DecodeJson<domain::models::ProjectData>(ReadFile(l.Folder(id) + "/project.json"));
    EXPECT_EQ(stored->name, c.stored) << c.what;
  }
  // Creation refuses a name made of the same bytes as the right-to-left case.
  EXPECT_FALSE(l.creation->CreateNewProject("\xe2\x80\xae"));
}

// A duplicate copies the resources but not the history folder, and it gets a new id.
TEST(ProjectLibraryTest, ADuplicateHasItsOwnIdsAndNameButNoHistory) {
  Library l;
  const std::string id = l.Create("Original");
  WriteFile(l.Folder(id) + "/history/undo/0000000001.json", "{\"timeline\":[]}");
  WriteFile(l.Folder(id) + "/resources/images/a.png", "picture");
  auto copy = l.library->DuplicateProject(id, "Original (copy)");
  ASSERT_TRUE(copy) << copy.error().Text();
  EXPECT_NE(*copy, id);
  EXPECT_EQ(ReadFile(l.Folder(*copy) + "/resources/images/a.png"), "picture");
  EXPECT_FALSE(fs::exists(l.Folder(*copy) + "/history"));
  auto original = domain::models::DecodeJson<domain::models::ProjectData>(ReadFile(l.Folder(id) + "/project.json"));
  auto duplicate = domain::models::DecodeJson<domain::models::ProjectData>(ReadFile(l.Folder(*copy) + "/project.json"));
  EXPECT_NE(duplicate->id, original->id);
  EXPECT_EQ(duplicate->name, "Original (copy)");
  EXPECT_EQ(l.library->ListProjects()->size(), 2u);
}

// The duplicate clears both the demo flag and the output path, and the listing marks only the
// original as a demo.
TEST(ProjectLibraryTest, ACopyOfTheDemoIsAProjectOfTheUsersOwn) {
  Library l;
  const std::string id = l.Create("Demo");
  auto project = domain::models::DecodeJson<domain::models::ProjectData>(ReadFile(l.Folder(id) + "/project.json"));
  ASSERT_TRUE(project);
  project->demo = true;
  project->outputPath = "/videos/demo.mp4";
  auto written = domain::models::EncodeJson(*project, JsonLayout::Indented);
  ASSERT_TRUE(written);
  WriteFile(l.Folder(id) + "/project.json", *written);
  auto copy = l.library->DuplicateProject(id, "Demo (copy)");
  ASSERT_TRUE(copy) << copy.error().Text();
  auto duplicate = domain::models::DecodeJson<domain::models::ProjectData>(ReadFile(l.Folder(*copy) + "/project.json"));
  EXPECT_FALSE(duplicate->demo);
  EXPECT_EQ(duplicate->outputPath, "");
  auto listed = l.library->ListProjects();
  ASSERT_TRUE(listed);
  for (const auto& summary : *listed) EXPECT_EQ(summary.demo, summary.id == id) << summary.name;
}

// A deleted project leaves the list and shows in the trash with its deletion time. After a
// restore, no .deleted marker is left in its folder.
TEST(ProjectLibraryTest, DeletedProjectsGoToTheTrashAndComeBack) {
  Library l;
  const std::string id = l.Create("Keep me");
  ASSERT_TRUE(l.library->DeleteProject(id));
  EXPECT_FALSE(fs::exists(l.Folder(id)));
  EXPECT_TRUE(l.library->ListProjects()->empty());
  auto trash = l.library->ListTrash();
  ASSERT_EQ(trash->size(), 1u);
  EXPECT_EQ((*trash)[0].name, "Keep me");
  EXPECT_FALSE((*trash)[0].deletedAt.empty());
  ASSERT_TRUE(l.library->RestoreProject(id));
  EXPECT_EQ(l.library->ListProjects()->front().name, "Keep me");
  EXPECT_FALSE(fs::exists(l.Folder(id) + "/.deleted"));

  ASSERT_TRUE(l.library->DeleteProject(id));
  ASSERT_TRUE(l.library->EmptyTrash());
  EXPECT_TRUE(l.library->ListTrash()->empty());
  EXPECT_FALSE(fs::exists(l.Trash(id)));
  auto names = l.emitter->Names();
  // One event comes from the creation and one from each of the four changing calls: delete,
  // restore, delete and empty trash. The list calls add none.
  EXPECT_EQ(std::count(names.begin(), names.end(), "updateStateProjects"), 1 + 4);
}

// Each id that is empty, a dot name, or holds either kind of separator is refused by all three
// calls. The folder beside the data must survive, and an unknown id also fails.
TEST(ProjectLibraryTest, IdsThatAreNotPlainFolderNamesAreRefused) {
  Library l;
  const std::string id = l.Create("Mine");
  fs::create_directories(l.root.Path() + "/outside");
  for (const std::string bad : {"", ".", "..", "../outside", "a/b", "..\\outside"}) {
    EXPECT_FALSE(l.library->DeleteProject(bad)) << bad;
    EXPECT_FALSE(l.library->RenameProject(bad, "x")) << bad;
    EXPECT_FALSE(l.library->DuplicateProject(bad, "x")) << bad;
  }
  EXPECT_FALSE(l.library->DeleteProject("no-such-project"));
  EXPECT_TRUE(fs::exists(l.root.Path() + "/outside"));
  EXPECT_EQ(l.library->ListProjects()->size(), 1u);
}

// A missing layout reads as an empty string, not an error. A saved one is stored verbatim in
// cache/layout.json.
TEST(WorkspaceLayoutTest, KeepsTheArrangementInTheSessionCacheAndRefusesAnythingButAnObject) {
  SessionFixture s;
  WorkspaceLayout layout(s.provider);
  auto none = layout.GetWorkspaceLayout();
  ASSERT_TRUE(none) << none.error().Text();
  EXPECT_EQ(*none, "") << "no arrangement stored yet";

  const std::string arrangement = R"({"grid":{"root":{}},"panels":{"timeline":{"id":"timeline"}}})";
  ASSERT_TRUE(layout.SaveWorkspaceLayout(arrangement));
  EXPECT_EQ(ReadFile(s.folder + "/cache/layout.json"), arrangement);
  EXPECT_EQ(*layout.GetWorkspaceLayout(), arrangement);

  // The value alone fills `kMaxBytes`, and the 8 wrapping bytes push the object over the limit
  // even though it is a valid object.
  const std::string tooLarge = "{\"x\":\"" + std::string(WorkspaceLayout::kMaxBytes, 'a') + "\"}";
  for (const std::string& refused : {std::string(""), std::string("[]"), std::string("\"text\""),
                                     std::string("{\"panels\": "), tooLarge}) {
    EXPECT_FALSE(layout.SaveWorkspaceLayout(refused)) << refused.substr(0, 40);
  }
  // Each refusal must leave the earlier arrangement untouched.
  EXPECT_EQ(*layout.GetWorkspaceLayout(), arrangement) << "a refused arrangement leaves the stored one";
}

}  // namespace
}  // namespace zelk::usecase
