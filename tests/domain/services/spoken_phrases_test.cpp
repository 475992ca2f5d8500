#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/domain/services/spoken_phrases.h"

namespace zelk::domain::services {
namespace {

using json = nlohmann::json;
using models::SpokenPhrase;

// A mora as the engine writes it: its kana, consonant and vowel lengths.
json Mora(const char* text, double consonant, double vowel) {
  return {{"text", text}, {"consonant", consonant > 0 ? json("k") : json(nullptr)},
          {"consonant_length", consonant > 0 ? json(consonant) : json(nullptr)}, {"vowel", "a"},
          {"vowel_length", vowel}, {"pitch", 5.0}};
}

json Phrase(std::vector<json> moras, double pause = 0) {
  json pauseMora = pause > 0 ? json{{"text", "、"}, {"consonant", nullptr}, {"consonant_length", nullptr},
                                     {"vowel", "pau"}, {"vowel_length", pause}, {"pitch", 0.0}}
                             : json(nullptr);
  return {{"moras", moras}, {"accent", 1}, {"pause_mora", pauseMora}, {"is_interrogative", false}};
}

json Query(std::vector<json> phrases, double speed = 1) {
  return {{"accent_phrases", phrases}, {"speedScale", speed},     {"pitchScale", 0.0},
          {"intonationScale", 1.0},    {"volumeScale", 1.0},      {"prePhonemeLength", 0.1},
          {"postPhonemeLength", 0.1},  {"pauseLength", nullptr},  {"pauseLengthScale", 1.0}};
}

// 今日は、いい天気ですね。 as the engine reads it: キョーワ (pause) イイテンキデスネ.
json WeatherQuery(double speed = 1) {
  return Query({Phrase({Mora("キョ", 0.06, 0.1), Mora("ー", 0, 0.1), Mora("ワ", 0.04, 0.1)}, 0.3),
                Phrase({Mora("イ", 0, 0.1), Mora("イ", 0, 0.1), Mora("テ", 0.05, 0.1), Mora("ン", 0, 0.05),
                        Mora("キ", 0.05, 0.1), Mora("デ", 0.05, 0.1), Mora("ス", 0.05, 0.1), Mora("ネ", 0.05, 0.15)},
                       0.2)},
               speed);
}

TEST(SpokenPhrasesTest, EachPhraseGetsTheWordsItReadsAndTheTimeItIsSpoken) {
  // Phrase 1: 0.1 s of silence, then 0.4 s; a pause of 0.3 s; phrase 2 lasts 1.05 s.
  const auto phrases = SpokenPhrases("今日は、いい天気ですね。", WeatherQuery().dump());
  EXPECT_EQ(phrases, (List<SpokenPhrase>{{"今日は、", 100, 500}, {"いい天気ですね。", 800, 1850}}));
  // The speed divides every length, silences and pauses included.
  const auto fast = SpokenPhrases("今日は、いい天気ですね。", WeatherQuery(2).dump());
  EXPECT_EQ(fast, (List<SpokenPhrase>{{"今日は、", 50, 250}, {"いい天気ですね。", 400, 925}}));
}

TEST(SpokenPhrasesTest, WordsInLettersAndAFixedPauseLengthAreFollowed) {
  json query = Query({Phrase({Mora("ハ", 0.05, 0.1), Mora("ロ", 0.05, 0.1), Mora("ー", 0, 0.1)}, 0.5),
                      Phrase({Mora("ワ", 0.05, 0.1), Mora("ー", 0, 0.1), Mora("ル", 0.05, 0.1), Mora("ド", 0.05, 0.1)})});
  // The engine's pause length replaces every pause, scaled.
  query["pauseLength"] = 0.2;
  query["pauseLengthScale"] = 1.5;
  EXPECT_EQ(SpokenPhrases("Hello, world!", query.dump()),
            (List<SpokenPhrase>{{"Hello, ", 100, 500}, {"world!", 800, 1350}}));
}

TEST(SpokenPhrasesTest, TheTextIsKeptWholeWhenTheReadingDiffersFromIt) {
  // A reading that matches nothing still shares the line out in order, every
  // character in exactly one phrase.
  const json query = Query({Phrase({Mora("ア", 0, 0.1)}), Phrase({Mora("イ", 0, 0.1)})});
  const auto phrases = SpokenPhrases("すもももももももものうち", query.dump());
  std::string joined;
  for (const auto& phrase : phrases) joined += phrase.text;
  EXPECT_EQ(joined, "すもももももももものうち");
  EXPECT_FALSE(phrases.empty());
}

TEST(SpokenPhrasesTest, AQueryWithoutPhrasesGivesNone) {
  for (const std::string& query : {std::string("not json"), std::string("[]"), Query({}).dump(),
                                   json{{"kana", "テスト"}}.dump()}) {
    EXPECT_TRUE(SpokenPhrases("テスト", query).empty()) << query;
  }
}

}  // namespace
}  // namespace zelk::domain::services
