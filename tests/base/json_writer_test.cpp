#include "backend/base/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace zelk {
namespace {

std::string Number(double value) {
  std::string out;
  AppendJsonNumber(out, value);
  return out;
}

TEST(JsonWriterTest, RealsUseTheShortestRoundTripForm) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.5, "0.5"},       {1.0, "1"},           {1e-7, "1e-7"},   {0.000001, "0.000001"},
      {1e21, "1e+21"},    {1e20, "100000000000000000000"},         {0.1, "0.1"},
      {-2.5, "-2.5"},     {0.0, "0"},           {1.5e-10, "1.5e-10"}, {123.456, "123.456"},
  };
  for (const auto& c : cases) EXPECT_EQ(Number(c.value), c.expected) << c.value;
}

TEST(JsonWriterTest, EscapesHtmlCharactersAndLineSeparators) {
  std::string out;
  AppendJsonString(out, "a<b>&c\u2028d\u2029\"\\\n\x01");
  EXPECT_EQ(out, R"("a\u003cb\u003e\u0026c\u2028d\u2029\"\\\n\u0001")");
}

TEST(JsonWriterTest, InvalidUtf8BecomesTheReplacementCharacter) {
  std::string out;
  AppendJsonString(out, std::string("x\xff" "y"));
  EXPECT_EQ(out, R"("x\ufffdy")");
}

TEST(JsonWriterTest, IndentsTwoSpacesWithoutFinalLineBreak) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["b"] = 1;
  value["a"] = nlohmann::ordered_json::array({1.5, "x"});
  value["e"] = nlohmann::ordered_json::object();
  value["n"] = nullptr;
  auto text = WriteJson(value);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\n  \"b\": 1,\n  \"a\": [\n    1.5,\n    \"x\"\n  ],\n  \"e\": {},\n  \"n\": null\n}");
  auto compact = WriteJson(value, JsonLayout::Compact);
  ASSERT_TRUE(compact);
  EXPECT_EQ(*compact, R"({"b":1,"a":[1.5,"x"],"e":{},"n":null})");
}

TEST(JsonWriterTest, RefusesNonFiniteNumbers) {
  nlohmann::ordered_json value = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(WriteJson(value));
}

}  // namespace
}  // namespace zelk
