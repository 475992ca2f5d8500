// Numbers read and write the same under a desktop locale with decimal commas,
// as the window runs when the user's language is German or French.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "backend/base/process.h"
#include "backend/base/text.h"
#include "backend/domain/services/media_probe.h"
#include "backend/domain/services/timeline_validation.h"

namespace zelk {
namespace {

// Switches the whole process to German numbers (a locale compiled into a
// private folder, since a fresh machine has only C.UTF-8) and back.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FindInPath("localedef").empty()) << "this test needs localedef (Debian package locales)";
    std::string pattern = (std::filesystem::temp_directory_path() / "zelk-locale-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // localedef warns (and exits 1) about harmless details of the source
    // files; what counts is whether the locale can be selected afterwards.
    (void)RunProcess("localedef", {"-i", "de_DE", "-f", "UTF-8", folder_ + "/de_DE.UTF-8"},
                     {.capture = OutputCapture::Combined, .timeout = std::nullopt});
    ::setenv("LOCPATH", folder_.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the German locale could not be made";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string folder_;
};

TEST_F(DecimalCommaLocale, RealsReadAndWriteWithAPoint) {
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {{"1.5", 1.5}, {"-2e3", -2000}, {".25", 0.25}, {"+7", 7}, {"1e400", HUGE_VAL}};
  for (const Case& c : cases) EXPECT_EQ(ParseReal(c.text), c.value) << c.text;
  for (const char* bad : {"1,5", "", "-", "1.5x", "--1", " 1"}) EXPECT_FALSE(ParseReal(bad)) << bad;
  EXPECT_EQ(FormatFixed(6.0, 3), "6.000");
  EXPECT_EQ(FormatFixed(0.125, 2), "0.12");  // ties to even, as printf
  EXPECT_EQ(FormatFixed(2.5, 0), "2");
}

TEST_F(DecimalCommaLocale, TimelinesAndAudioLengthsReadTheSame) {
  auto json = domain::services::YamlToJsonText("maxWidth: 0.8\nlineSpacing: 1.5e0\n");
  ASSERT_TRUE(json) << json.error().Text();
  EXPECT_EQ(*json, R"({"maxWidth":0.8,"lineSpacing":1.5})");

  ASSERT_FALSE(FindInPath("ffmpeg").empty()) << "this test needs ffmpeg (scripts/install-deps.sh installs it)";
  const std::string wav = folder_ + "/tone.wav";
  ASSERT_TRUE(RunProcess("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=duration=1.25", "-y", wav},
                         {.capture = OutputCapture::Combined, .timeout = std::nullopt}));
  auto length = domain::services::ProbeAudioDurationMs(wav);
  ASSERT_TRUE(length) << length.error().Text();
  EXPECT_EQ(*length, 1250);
}

}  // namespace
}  // namespace zelk
