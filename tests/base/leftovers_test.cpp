#include "backend/base/leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backend/base/temp_folder.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Makes a file or folder look `age` old.
void Age(const fs::path& path, std::chrono::seconds age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

TEST(LeftoversTest, OnlyOurOwnFoldersThatNobodyHoldsAndThatAreNotNewAreSwept) {
  testing::TempFolder parent;
  // A run that is still going: its folder is held.
  auto running = TempFolder::Create(parent.Path(), "morvane-");
  ASSERT_TRUE(running);
  EXPECT_TRUE(FolderHeld((*running)->path()));
  // Runs that were killed: their folders are left and held by nobody.
  const fs::path killed = parent / "morvane-Ab12Cd";
  const fs::path killedUpload = parent / "zelk-upload-x9Y8z7";
  for (const auto& folder : {killed, killedUpload}) {
    fs::create_directory(folder);
    Touch(folder / "frame.png");
    Age(folder, std::chrono::minutes(5));
  }
  EXPECT_FALSE(FolderHeld(killed.string()));
  // One just made (possibly not held yet), and folders that are not ours.
  const fs::path fresh = parent / "morvane-Fresh1";
  const fs::path other = parent / "morvane-longer-name";
  const fs::path foreign = parent / "another-Ab12Cd";
  for (const auto& folder : {fresh, other, foreign}) fs::create_directory(folder);
  Age(other, std::chrono::minutes(5));
  Age(foreign, std::chrono::minutes(5));
  Age((*running)->path(), std::chrono::minutes(5));

  EXPECT_EQ(SweepTempFolders(parent.Path(), {"morvane-", "zelk-upload-"}), 2);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(killedUpload));
  for (const auto& kept : {fs::path((*running)->path()), fresh, other, foreign}) EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST(LeftoversTest, TemporaryFilesOfSavesAreTheOnlyFilesSwept) {
  struct Case {
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {".timeline.json.tmp-a1B2c3", true},
      {".preview.nut.tmp-ZZZZZZ", true},
      {"timeline.json", false},
      {".timeline.json.tmp-a1B2c", false},
      {"timeline.json.tmp-a1B2c3", false},
      {".tmp-a1B2c3", false},
      {".hidden", false},
      {".x.tmp-a1B2c3.bak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTemporaryFileName(c.name), c.temporary) << c.name;

  testing::TempFolder root;
  const fs::path session = fs::path(root.Path()) / "sessions" / "s1";
  fs::create_directories(session / "cache");
  Touch(session / ".timeline.json.tmp-a1B2c3");
  Touch(session / "cache" / ".preview.nut.tmp-q9W8e7");
  Touch(session / "timeline.json");
  // A link to another folder is not followed into.
  testing::TempFolder elsewhere;
  Touch(fs::path(elsewhere.Path()) / ".keep.json.tmp-a1B2c3");
  fs::create_directory_symlink(elsewhere.Path(), session / "linked");

  EXPECT_EQ(SweepTemporaryFiles(root.Path(), 4), 2);
  EXPECT_FALSE(fs::exists(session / ".timeline.json.tmp-a1B2c3"));
  EXPECT_FALSE(fs::exists(session / "cache" / ".preview.nut.tmp-q9W8e7"));
  EXPECT_TRUE(fs::exists(session / "timeline.json"));
  EXPECT_TRUE(fs::exists(fs::path(elsewhere.Path()) / ".keep.json.tmp-a1B2c3"));
}

TEST(LeftoversTest, APartialVideoGoesOnlyWhenItsRenderingIsOver) {
  testing::TempFolder output;
  testing::TempFolder renderings;
  ::setenv("MORVANE_TEMP_DIR", renderings.Path().c_str(), 1);
  auto running = TempFolder::Create(renderings.Path(), "morvane-");
  ASSERT_TRUE(running);
  const std::string live = (*running)->path().substr((*running)->path().size() - 6);
  const fs::path video = fs::path(output.Path()) / "v.mp4";
  const fs::path stale[] = {fs::path(output.Path()) / ".v.partial-Ab12Cd.mp4",
                            fs::path(output.Path()) / ".v.partial-Ab12Cd.srt",
                            fs::path(output.Path()) / ".v.partial-Ab12Cd.vtt"};
  const fs::path kept[] = {fs::path(output.Path()) / (".v.partial-" + live + ".mp4"),  // still rendering
                           fs::path(output.Path()) / ".w.partial-Ab12Cd.mp4",           // another output's
                           fs::path(output.Path()) / ".v.partial-Ab12Cd.txt",           // not ours
                           video};
  for (const auto& path : stale) Touch(path);
  for (const auto& path : kept) Touch(path);

  EXPECT_EQ(SweepPartialOutputs(video.string()), 3);
  ::unsetenv("MORVANE_TEMP_DIR");
  for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST(LeftoversTest, TheDataFolderIsSweptOnlyByAZelkThatHasItToItself) {
  testing::TempFolder data;
  int swept = 0;
  EXPECT_TRUE(HoldDataFolder(data.Path(), [&] { ++swept; }));
  EXPECT_EQ(swept, 1);
  // While it is held, another run cannot have the folder to itself, but can
  // hold it too.
  const int other = ::open((data / ".zelk.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
  // Taken again by this run (the page started again): no sweep.
  EXPECT_FALSE(HoldDataFolder(data.Path(), [&] { ++swept; }));
  EXPECT_EQ(swept, 1);
  ::close(other);
  // Another run's folder, held by a run that is still going: no sweep.
  testing::TempFolder shared;
  const int running = ::open((shared / ".zelk.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_SH | LOCK_NB), 0);
  EXPECT_FALSE(HoldDataFolder(shared.Path(), [&] { ++swept; }));
  EXPECT_EQ(swept, 1);
  ::close(running);
}

}  // namespace
}  // namespace zelk
