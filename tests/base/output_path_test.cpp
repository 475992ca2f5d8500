#include "backend/base/output_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zelk {
namespace {

class OutputPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("zelk-output-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "videos");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(OutputPathTest, OnlyAFullFilePathInAnExistingFolderIsAccepted) {
  const std::string folder = (root_ / "videos").string();
  struct Case {
    std::string path;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {folder + "/out.mp4", ""},
      {folder + "/../videos/out.mp4", ""},
      {"", "no output file was chosen"},
      {"out.mp4", "the output path must be a full path starting with /: out.mp4"},
      {"videos/out.mp4", "the output path must be a full path starting with /: videos/out.mp4"},
      {"-report", "the output path must be a full path starting with /: -report"},
      {"http://127.0.0.1:9/x.mkv", "the output path must be a full path starting with /, not an address: http://127.0.0.1:9/x.mkv"},
      {"pipe:1", "the output path must be a full path starting with /, not an address: pipe:1"},
      {"file:out.mp4", "the output path must be a full path starting with /, not an address: file:out.mp4"},
      {folder, "the output path is a folder, not a file: " + folder},
      {folder + "/", "the output path is a folder, not a file: " + folder + "/"},
      {folder + "/missing/out.mp4", "the output folder does not exist: " + folder + "/missing"},
  };
  for (const auto& c : cases) {
    auto checked = CheckOutputPath(c.path);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << c.path << ": " << checked.error().Text();
    } else {
      ASSERT_FALSE(checked) << c.path;
      EXPECT_EQ(checked.error().Text(), c.error);
    }
  }
}

TEST_F(OutputPathTest, TheDefaultFolderIsTheUsersVideosFolderAndNothingIsCreated) {
  const char* savedHome = std::getenv("HOME");
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  std::string home = (root_ / "home").string();
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);

  EXPECT_EQ(DefaultVideosFolder(), home);  // no videos folder: the home folder, nothing made
  EXPECT_FALSE(std::filesystem::exists(home + "/Videos"));
  std::filesystem::create_directories(home + "/Videos");
  EXPECT_EQ(DefaultVideosFolder(), home + "/Videos");
  std::filesystem::create_directories(root_ / "config");
  std::filesystem::create_directories(home + "/Filme");
  std::ofstream(root_ / "config/user-dirs.dirs") << "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
  EXPECT_EQ(DefaultVideosFolder(), home + "/Filme");

  if (savedHome) setenv("HOME", savedHome, 1);
  if (savedConfig) {
    setenv("XDG_CONFIG_HOME", savedConfig, 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace zelk
