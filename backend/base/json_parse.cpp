/*
 * Parses both plain and ordered JSON through one template and turns any JSON library exception
 * into a failed Result. The error text drops the leading bracketed tag, up to and including its "]
 * " separator.
 */
#include "backend/base/json_parse.h"

namespace zelk {
namespace {

// "[json.exception.parse_error.101] parse error at ..." loses its bracket.
std::string ParseErrorText(const char* what) {
  std::string text(what);
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

template <class Json>
Result<Json> Parse(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& error) {
    return Fail(ParseErrorText(error.what()));
  }
}

}  // namespace

Result<nlohmann::json> ParseJson(std::string_view text) { return Parse<nlohmann::json>(text); }

Result<nlohmann::ordered_json> ParseOrderedJson(std::string_view text) { return Parse<nlohmann::ordered_json>(text); }

}  // namespace zelk
