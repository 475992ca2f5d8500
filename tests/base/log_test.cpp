#include "backend/base/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace zelk {
namespace {

TEST(LogTest, ALineIsTheTimeTheLevelAndTheMessage) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 1;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  struct Case {
    LogLevel level;
    std::string message;
    std::string line;
  };
  for (const Case& c : {
           Case{LogLevel::Info, "Successfully edited and saved timeline",
                "2024/05/01 09:05:07 INFO: Successfully edited and saved timeline\n"},
           Case{LogLevel::Warning, "failed to save debug log response: disk full",
                "2024/05/01 09:05:07 WARNING: failed to save debug log response: disk full\n"},
           Case{LogLevel::Error, "Failed to generate timeline via Claude: refused",
                "2024/05/01 09:05:07 ERROR: Failed to generate timeline via Claude: refused\n"},
           // A message that ends its own line gets no second line feed.
           Case{LogLevel::Info, "done\n", "2024/05/01 09:05:07 INFO: done\n"},
           Case{LogLevel::Warning, "", "2024/05/01 09:05:07 WARNING: \n"},
       }) {
    EXPECT_EQ(FormatLogLine(local, c.level, c.message), c.line);
  }
}

TEST(LogTest, LogWritesOneLineToStandardError) {
  ::testing::internal::CaptureStderr();
  Log(LogLevel::Warning, "the music is louder than the speech");
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(
      written, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} WARNING: the music is louder than the speech\n)")))
      << written;
}

}  // namespace
}  // namespace zelk
