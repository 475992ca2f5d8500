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

TEST(DotEnvTest, ExistingVariablesWin) {
  char path[] = "/tmp/zelk-dotenv-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string text = "ZELK_TEST_KEEP=from-file\nZELK_TEST_NEW=new\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  setenv("ZELK_TEST_KEEP", "from-env", 1);
  unsetenv("ZELK_TEST_NEW");
  ASSERT_TRUE(LoadDotEnv(path));
  EXPECT_STREQ(getenv("ZELK_TEST_KEEP"), "from-env");
  EXPECT_STREQ(getenv("ZELK_TEST_NEW"), "new");
  unlink(path);
  EXPECT_FALSE(LoadDotEnv("/nonexistent/.env"));
}

}  // namespace
}  // namespace zelk
