#include "backend/base/dotenv.h"

#include <gtest/gtest.h>

#include <map>

namespace zelk {
namespace {

TEST(DotEnvTest, ParsesAssignmentsCommentsQuotesAndExport) {
  std::map<std::string, std::string> seen;
  ParseDotEnv(
      "# comment\n\nA=1\nexport B = two words \nC=\"quoted # not comment\"\nD='single'\nE=plain # comment\n"
      "not an assignment\n=novalue\nF=\r\n",
      [&](const std::string& name, const std::string& value) { seen[name] = value; });
  std::map<std::string, std::string> expected{{"A", "1"},
                                              {"B", "two words"},
                                              {"C", "quoted # not comment"},
                                              {"D", "single"},
                                              {"E", "plain"},
                                              {"F", ""}};
  EXPECT_EQ(seen, expected);
}

TEST(DotEnvTest, ExistingVariablesWinAndOnlyAllowedNamesAreTaken) {
  char path[] = "/tmp/zelk-dotenv-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string text =
      "ZELK_TEST_KEEP=from-file\nZELK_TEST_NEW=new\nFFREPORT=file=/tmp/report.log\nLD_PRELOAD=/tmp/evil.so\n"
      "ZELK_TEST_UNKNOWN=1\nFFREPORT=again\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  setenv("ZELK_TEST_KEEP", "from-env", 1);
  unsetenv("ZELK_TEST_NEW");
  unsetenv("FFREPORT");
  unsetenv("ZELK_TEST_UNKNOWN");
  const char* preload = getenv("LD_PRELOAD");
  auto ignored = LoadDotEnv(path, {"ZELK_TEST_KEEP", "ZELK_TEST_NEW"});
  ASSERT_TRUE(ignored);
  EXPECT_EQ(*ignored, (std::vector<std::string>{"FFREPORT", "LD_PRELOAD", "ZELK_TEST_UNKNOWN"}));
  EXPECT_STREQ(getenv("ZELK_TEST_KEEP"), "from-env");
  EXPECT_STREQ(getenv("ZELK_TEST_NEW"), "new");
  EXPECT_EQ(getenv("FFREPORT"), nullptr);
  EXPECT_EQ(getenv("ZELK_TEST_UNKNOWN"), nullptr);
  EXPECT_EQ(getenv("LD_PRELOAD"), preload);
  unlink(path);
  EXPECT_FALSE(LoadDotEnv("/nonexistent/.env", {}));
}

}  // namespace
}  // namespace zelk
