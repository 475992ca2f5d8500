#include "backend/infrastructure/repository/app_settings_repository.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "backend/base/base64.h"
#include "backend/infrastructure/system/system_services.h"
#include "tests/support/session_fixture.h"
#include "tests/support/temp_folder.h"

namespace zelk::infrastructure::repository {
namespace {

using zelk::testing::ReadFile;
using zelk::testing::TempFolder;
using zelk::testing::WriteFile;

using zelk::testing::FixedUserData;

class AppSettingsRepositoryTest : public ::testing::Test {
 protected:
  std::shared_ptr<domain::repository::AppSettingsRepository> Store(const std::string& machine = "machine-a") {
    return NewAppSettingsRepository(std::make_shared<FixedUserData>(root_.Path()),
                                    system::NewMachineIDFromText(machine), system::NewRandomGenerator());
  }
  std::string FilePath() const { return root_.Path() + "/zelk/app-settings.json"; }
  std::string StoredKey() const { return nlohmann::json::parse(ReadFile(FilePath()))["claude"]["apiKey"]; }
  void SetStoredKey(const std::string& key) {
    auto document = nlohmann::json::parse(ReadFile(FilePath()));
    document["claude"]["apiKey"] = key;
    WriteFile(FilePath(), document.dump());
  }
  TempFolder root_;
};

TEST_F(AppSettingsRepositoryTest, MissingFileIsNothing) {
  auto loaded = Store()->Load();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
}

TEST_F(AppSettingsRepositoryTest, EmptyKeyIsStoredEmpty) {
  auto store = Store();
  ASSERT_TRUE(store->Save(domain::models::DefaultAppSettings()));
  EXPECT_EQ(StoredKey(), "");
  struct stat info {};
  ASSERT_EQ(stat(FilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto loaded = store->Load();
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_EQ(**loaded, domain::models::DefaultAppSettings());
}

TEST_F(AppSettingsRepositoryTest, KeyIsSealedWithAFreshNonceAndTheCallerKeepsThePlainKey) {
  auto store = Store();
  auto settings = domain::models::DefaultAppSettings();
  settings.claude.apiKey = "sk-ant-secret-key";
  ASSERT_TRUE(store->Save(settings));
  EXPECT_EQ(settings.claude.apiKey, "sk-ant-secret-key");
  std::string first = StoredKey();
  EXPECT_EQ(ReadFile(FilePath()).find("sk-ant-secret-key"), std::string::npos);
  ASSERT_TRUE(store->Save(settings));
  std::string second = StoredKey();
  EXPECT_NE(first, second);
  EXPECT_EQ(Base64Decode(first)->size(), 12u + 17u + 16u);
  auto loaded = store->Load();
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_EQ((*loaded)->claude.apiKey, "sk-ant-secret-key");
}

TEST_F(AppSettingsRepositoryTest, DamagedOrForeignKeysFailWithTheDocumentedErrors) {
  auto settings = domain::models::DefaultAppSettings();
  settings.claude.apiKey = "sk-ant-secret-key";
  ASSERT_TRUE(Store()->Save(settings));
  std::string stored = StoredKey();

  struct Case {
    std::string value;
    std::string message_start;
  };
  std::string changed = stored;
  changed[20] = changed[20] == 'A' ? 'B' : 'A';
  const Case cases[] = {
      {Base64Encode("short"), "failed to decrypt API key: ciphertext too short"},
      {Base64Encode(std::string(20, 'x')), "failed to decrypt API key: failed to decrypt: "},
      {"not base64!", "failed to decrypt API key: failed to decode base64: "},
      {changed, "failed to decrypt API key: failed to decrypt: "},
  };
  for (const auto& c : cases) {
    SetStoredKey(c.value);
    auto loaded = Store()->Load();
    ASSERT_FALSE(loaded) << c.value;
    EXPECT_EQ(loaded.error().Text().rfind(c.message_start, 0), 0u) << loaded.error().Text();
  }

  SetStoredKey(stored);
  std::string before = ReadFile(FilePath());
  auto foreign = Store("another-machine")->Load();
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().Text().rfind("failed to decrypt API key: failed to decrypt: ", 0), 0u);
  EXPECT_EQ(ReadFile(FilePath()), before);  // never rewritten
}

}  // namespace
}  // namespace zelk::infrastructure::repository
