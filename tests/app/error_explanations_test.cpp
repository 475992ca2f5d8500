/*
 * Tests the table of error codes and its English texts. Each code in kAllErrorCodes must yield a
 * non-empty explanation key and text even with no values, while unknown and empty codes yield an
 * empty text. Fixed cases then compare, word for word, the sentence built from a code and its
 * values.
 */
#include "app/error_explanations.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// Every code of the table is explained with a text of the page's English
// dictionary, whatever values it carries: a new code without its words (or
// a dictionary the reader no longer understands) fails here.
TEST(ErrorExplanationsTest, EveryCodeHasThePagesEnglishText) {
  for (const auto& entry : kAllErrorCodes) {
    // Empty values on purpose: a text whose placeholders find nothing must still come out
    // non-empty.
    EXPECT_FALSE(ExplanationKey(entry.code, {}).empty()) << entry.code;
    EXPECT_FALSE(ExplainInEnglish(entry.code, {}).empty()) << entry.code;
  }
  EXPECT_EQ(ExplainInEnglish("no.such_code", {}), "");
  EXPECT_EQ(ExplainInEnglish("", {}), "");
}

TEST(ErrorExplanationsTest, TheValuesFillTheTextAsOnThePage) {
  struct Case {
    std::string code;
    ErrorValues values;
    std::string expected;
  };
  // model.invalid_answer appears twice because the values present choose the wording: with
  // attempts, the sentence counts them. Values the text does not use leave it unchanged, such as
  // the message of speech.unreachable or the value of settings.out_of_range.
  const Case cases[] = {
      {"model.refusal", {}, "The model declined this request. Try wording it differently."},
      {"speech.unreachable",
       {{"host", std::string("127.0.0.1")},
        {"port", int64_t{50021}},
        {"message", std::string("refused")}},
       "The speech engine at 127.0.0.1:50021 could not be reached. Start VOICEVOX, or correct its "
       "host and port."},
      {"project.busy",
       {{"activity", std::string("rendering")}},
       "A rendering of this project is still running. Wait for it, or cancel it first."},
      {"model.invalid_answer",
       {},
       "The model server's answer could not be read: it sent over a mebibyte without a line end. "
       "Try again, or "
       "check the server."},
      {"model.invalid_answer",
       {{"attempts", int64_t{3}}},
       "The model did not produce a valid timeline after 3 attempts."},
      {"settings.out_of_range",
       {{"field", std::string("fps")},
        {"value", std::string("500")},
        {"minimum", int64_t{1}},
        {"maximum", int64_t{120}}},
       "fps must lie between 1 and 120."},
      {"program.not_found",
       {{"program", std::string("ffmpeg")}},
       "FFmpeg is not installed or not on the search path. Install it or set its path."},
  };
  for (const auto& c : cases) EXPECT_EQ(ExplainInEnglish(c.code, c.values), c.expected) << c.code;
}

}  // namespace
}  // namespace zelk
