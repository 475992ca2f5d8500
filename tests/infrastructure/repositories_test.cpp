/*
 * Tests the session document repositories, each built on a SessionDirProvider whose user data root
 * is a temporary folder and whose session id is fixed, so documents sit in one known session
 * folder. The tests cover what loading a missing file answers, the exact text and file mode that a
 * save writes, and the error prefixes for bad JSON and failed writes. They also check that an
 * interrupted save leaves the old file and no temporary file. Raw resource files are stored under
 * resources/<kind>/, and names or kinds that climb out with ".." are refused. A null resource list
 * survives a round trip as null.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "backend/domain/services/session_dir_provider.h"
#include "backend/base/file.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "tests/support/session_fixture.h"
#include "tests/support/temp_folder.h"

namespace zelk::infrastructure::repository {
namespace {

using namespace domain::models;
using zelk::testing::ReadFile;
using zelk::testing::TempFolder;
using zelk::testing::WriteFile;

using zelk::testing::FixedUserData;

class RepositoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The provider derives the session folder from this root and the session id.
    provider_ = domain::services::NewSessionDirProvider(std::make_shared<FixedUserData>(root_.Path()),
                                                        std::make_shared<SessionData>(SessionData{"s1"}));
    // The path must match the provider's layout, since the tests read and write files there
    // directly.
    session_ = root_.Path() + "/zelk/sessions/s1";
    // The folder is created here, as SaveWithoutSessionFolderFailsWithWriteMessage shows that a
    // save needs it to exist.
    std::filesystem::create_directories(session_);
  }
  TempFolder root_;
  std::shared_ptr<domain::services::SessionDirProvider> provider_;
  std::string session_;
};

TEST_F(RepositoriesTest, MissingDocumentsAreNothingNotErrors) {
  auto timeline = NewTimelineRepository(provider_);
  // The outer result reports failure, the inner optional reports absence: a missing file is
  // success with no value.
  auto loaded = timeline->Load();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
  auto plain = timeline->LoadPlain();
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, "");
}

TEST_F(RepositoriesTest, SavedDocumentsLoadBackEqualWithTwoSpaceIndentAndMode) {
  auto resources = NewResourcesRepository(provider_);
  ResourcesData data{.resources = List<Resource>{Resource{.id = "a", .name = "x & y", .type = "video",
                                                          .video = VideoData{"video/a.mp4"}}}};
  ASSERT_TRUE(resources->Save(data));
  std::string text = ReadFile(session_ + "/resources.json");
  // The 17 characters are the brace, a line feed, two spaces of indent and the quoted key with its
  // colon and space.
  EXPECT_EQ(text.substr(0, 17), "{\n  \"resources\": ");
  EXPECT_NE(text.find("x \\u0026 y"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  auto loaded = resources->Load();
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_EQ(**loaded, data);
  struct stat info {};
  ASSERT_EQ(stat((session_ + "/resources.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // the user's alone, whatever the umask
}

TEST_F(RepositoriesTest, MalformedDocumentsFailWithTheirMessages) {
  // A fractional fps cannot be read into project settings. The checks with rfind(..., 0) == 0 test
  // that the text starts with the prefix.
  WriteFile(session_ + "/project-settings.json", R"({"video":{"fps":29.97}})");
  auto settings = NewProjectSettingsRepository(provider_)->Load();
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error().Text().rfind("failed to unmarshal project settings data: ", 0), 0u);
  WriteFile(session_ + "/project.json", "{broken");
  auto project = NewProjectRepository(provider_)->Load();
  ASSERT_FALSE(project);
  EXPECT_EQ(project.error().Text().rfind("failed to unmarshal project data: ", 0), 0u);
}

TEST_F(RepositoriesTest, SaveWithoutSessionFolderFailsWithWriteMessage) {
  // With the session folder gone the save fails, and its message names the full path of the file.
  std::filesystem::remove_all(session_);
  auto saved = NewTimelineRepository(provider_)->Save(TimelineData{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().Text().rfind("failed to write timeline file " + session_ + "/timeline.json: ", 0), 0u)
      << saved.error().Text();
}

TEST_F(RepositoriesTest, InterruptedSaveKeepsTheOldDocumentAndLeavesNoTemporaryFile) {
  auto timeline = NewTimelineRepository(provider_);
  TimelineData first{.timeline = List<Event>{Event{.type = "audio"}}};
  ASSERT_TRUE(timeline->Save(first));
  std::string before = ReadFile(session_ + "/timeline.json");
  // The hook fails the next atomic write after its temporary file exists. The old bytes must
  // survive, and the temporary file must be removed, which is why exactly one file remains.
  testing::FailNextAtomicWriteAfterTemporaryFile();
  ASSERT_FALSE(timeline->Save(TimelineData{.timeline = List<Event>::Empty()}));
  EXPECT_EQ(ReadFile(session_ + "/timeline.json"), before);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(session_)) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "timeline.json");
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(RepositoriesTest, RawFileOperationsAndTheirMessages) {
  auto resources = NewResourcesRepository(provider_);
  auto empty = resources->SaveResourceRawFile("audio", "a.wav", {.type = "binary"});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "binary data is empty");
  // The kind folder is created even though this input was refused.
  EXPECT_TRUE(std::filesystem::is_directory(session_ + "/resources/audio"));

  auto missing = resources->SaveResourceRawFile("images", "b.png", {.type = "path", .path = "/nonexistent/b.png"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "source file does not exist: /nonexistent/b.png");
  // Type names are matched case-sensitively, so "Path" is refused like "url".
  for (const char* type : {"url", "Path"}) {
    auto unsupported = resources->SaveResourceRawFile("images", "b.png", {.type = type, .path = "x"});
    ASSERT_FALSE(unsupported);
    EXPECT_EQ(unsupported.error().Text(), std::string("unsupported input type: ") + type);
  }

  WriteFile(root_ / "source.png", "PNGDATA");
  ASSERT_TRUE(resources->SaveResourceRawFile("images", "c.png", {.type = "path", .path = root_ / "source.png"}));
  auto loaded = resources->LoadResourceRawFile("images", "c.png");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->binary, "PNGDATA");
  // A load returns both the bytes and the stored file's full path.
  EXPECT_EQ(loaded->path, session_ + "/resources/images/c.png");

  ASSERT_TRUE(resources->DeleteResourceRawFile("images", "c.png"));
  // Deleting a file that is already gone still succeeds.
  EXPECT_TRUE(resources->DeleteResourceRawFile("images", "c.png"));  // already gone
  auto gone = resources->LoadResourceRawFile("images", "c.png");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Text(), "resource file does not exist: c.png");
}

TEST_F(RepositoriesTest, RawFileNamesCannotLeaveTheirFolder) {
  WriteFile(root_ / "secret.txt", "secret");
  auto resources = NewResourcesRepository(provider_);
  // Going up through the name or through the kind is refused, and the file outside the session
  // folder stays untouched.
  EXPECT_FALSE(resources->LoadResourceRawFile("images", "../../../../secret.txt"));
  EXPECT_FALSE(resources->DeleteResourceRawFile("images", "../x"));
  EXPECT_FALSE(resources->LoadResourceRawFile("../..", "secret.txt"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "secret.txt"));
}

TEST_F(RepositoriesTest, NullResourceListIsKeptAsNull) {
  WriteFile(session_ + "/resources.json", "{\n  \"resources\": null\n}");
  auto resources = NewResourcesRepository(provider_);
  auto loaded = resources->Load();
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_TRUE((*loaded)->resources.empty());
  ASSERT_TRUE(resources->Save(**loaded));
  // The empty list that was loaded is saved back as null, so the file comes back byte for byte.
  EXPECT_EQ(ReadFile(session_ + "/resources.json"), "{\n  \"resources\": null\n}");
}

}  // namespace
}  // namespace zelk::infrastructure::repository
