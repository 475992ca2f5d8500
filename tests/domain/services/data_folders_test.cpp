/*
 * Checks how the user data folder is chosen from four inputs, and how the application, sessions,
 * trash and per-session folders are built on top of it. A provider fixed at "/data" lets each
 * derived path be compared as plain text. A provider that fails checks that its error reaches
 * every derived folder unchanged.
 */
#include <gtest/gtest.h>

#include "backend/domain/services/session_dir_provider.h"

namespace zelk::domain::services {
namespace {

TEST(DataFoldersTest, UserDataFolderRules) {
  struct Case {
    const char* xdg;
    const char* local;
    const char* profile;
    const char* home;
    const char* expected;
  };
  // The rows show these rules. An absolute first value wins. A relative one falls through to the
  // second. A leading %USERPROFILE% is replaced by the third value, or by the fourth when the
  // third is null. With nothing usable, the result is the fourth value plus "/.local/share". For
  // example, "%USERPROFILE%/sub" with no profile gives "/home/u" + "/sub".
  const Case cases[] = {
      {"/data/xdg", "/local", "/profile", "/home/u", "/data/xdg"},
      {"relative/path", "/local", "/profile", "/home/u", "/local"},
      {"%USERPROFILE%/sub/dir", nullptr, "/profile", "/home/u", "/profile/sub/dir"},
      {"%USERPROFILE%/sub", nullptr, nullptr, "/home/u", "/home/u/sub"},
      {nullptr, "relative", nullptr, "/home/u", "/home/u/.local/share"},
      {"", nullptr, nullptr, "/home/u", "/home/u/.local/share"},
  };
  for (const auto& c : cases) {
    // The message prints the first input, or "(unset)" for null, so a failing row can be told
    // apart.
    EXPECT_EQ(ComputeUserDataFolder(c.xdg, c.local, c.profile, c.home), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

// Only the data path is overridden, so every other folder checked below comes from the base
// class's derivation.
class Fixed : public UserDataDirectoryProvider {
 public:
  Result<std::string> GetUserDataPath() override { return "/data"; }
};

TEST(DataFoldersTest, SessionFolderEndsWithASeparatorAndResourcesDoesNot) {
  auto provider = NewSessionDirProvider(std::make_shared<Fixed>(), std::make_shared<models::SessionData>(models::SessionData{"abc"}));
  EXPECT_EQ(*provider->GetSessionFolderPath(), "/data/zelk/sessions/abc/");
  EXPECT_EQ(*provider->GetResourcesDir(), "/data/zelk/sessions/abc/resources");
  // A default SessionData has an empty id, so the folder stops at "sessions/" but still keeps its
  // trailing separator.
  auto empty = NewSessionDirProvider(std::make_shared<Fixed>(), std::make_shared<models::SessionData>());
  EXPECT_EQ(*empty->GetSessionFolderPath(), "/data/zelk/sessions/");
}

TEST(DataFoldersTest, TheApplicationFoldersAndOneSessionsFolderComeFromTheDataFolder) {
  Fixed fixed;
  EXPECT_EQ(*fixed.GetApplicationPath(), "/data/zelk");
  EXPECT_EQ(*fixed.GetSessionsPath(), "/data/zelk/sessions");
  EXPECT_EQ(*fixed.GetTrashPath(), "/data/zelk/trash");
  EXPECT_EQ(*fixed.GetSessionPath("abc"), "/data/zelk/sessions/abc");
  // The session's own provider names the same folder.
  auto provider = NewSessionDirProvider(std::make_shared<Fixed>(),
                                        std::make_shared<models::SessionData>(models::SessionData{"abc"}));
  // GetSessionPath has no trailing separator while the provider's folder does, hence the appended
  // "/".
  EXPECT_EQ(*provider->GetSessionFolderPath(), *fixed.GetSessionPath("abc") + "/");
}

TEST(DataFoldersTest, AMissingDataFolderFailsEveryFolderWithItsOwnError) {
  class Missing : public UserDataDirectoryProvider {
   public:
    Result<std::string> GetUserDataPath() override { return Fail("no home"); }
  } missing;
  // Each getter is called once and its result kept, so the loop checks four separate failures
  // rather than one shared one.
  for (const auto& folder : {missing.GetApplicationPath(), missing.GetSessionsPath(), missing.GetTrashPath(),
                             missing.GetSessionPath("abc")}) {
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().Text(), "no home");
  }
}

}  // namespace
}  // namespace zelk::domain::services
