// Faults seen from a running `zelk --serve`.
#include <gtest/gtest.h>

#include "backend/infrastructure/repository/app_settings_repository.h"
#include "backend/infrastructure/system/system_services.h"
#include "tests/support/session_fixture.h"
#include "tests/support/zelk_server.h"

namespace zelk::testing {
namespace {

TEST(ProcessFaultTest, SettingsFromAnotherMachineGiveTheDecryptionErrorAndAreNeverRewritten) {
  TempFolder data;
  // Settings saved on another machine: the key is sealed to that machine.
  auto foreign = infrastructure::repository::NewAppSettingsRepository(
      std::make_shared<FixedUserData>(data.Path()), infrastructure::system::NewMachineIDFromText("another-machine"),
      infrastructure::system::NewRandomGenerator());
  auto settings = domain::models::DefaultAppSettings();
  settings.claude.apiKey = "sk-ant-from-elsewhere";
  ASSERT_TRUE(foreign->Save(settings));
  const std::string file = data.Path() + "/zelk/app-settings.json";
  const std::string before = ReadFile(file);

  ZelkServer server({{"XDG_DATA_HOME", data.Path()}, {"SESSION_ID", ""}});
  ASSERT_TRUE(server.Started());
  for (const char* method : {"InitializeApplication", "GetAppSettings", "InitializeApplication"}) {
    auto [status, body] = server.Call(method);
    EXPECT_EQ(status, 200) << method;
    ASSERT_TRUE(body.contains("error")) << method << ": " << body.dump();
    EXPECT_NE(body["error"].get<std::string>().find("failed to decrypt API key: failed to decrypt"), std::string::npos)
        << method << ": " << body.dump();
  }
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(ReadFile(file), before);
}

}  // namespace
}  // namespace zelk::testing
