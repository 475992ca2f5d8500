/*
 * Checks the JSON body of a page call against a bound method's parameters before the method runs.
 * Nesting depth is checked first. The body must then be an array with exactly one value per
 * parameter, each of that parameter's kind. The first mismatch fails with a message naming the
 * argument, counted from 1.
 */
#include "shell/call_arguments.h"

#include <nlohmann/json.hpp>

#include "backend/base/json_depth.h"
#include "backend/base/json_parse.h"

namespace zelk::shell {
namespace {

using json = nlohmann::json;

bool KindMatches(ArgKind kind, const json& value) {
  switch (kind) {
    case ArgKind::String: return value.is_string();
    case ArgKind::Object: return value.is_object();
    // A list matches only if every item is a string, so an empty array matches.
    case ArgKind::StringList:
      if (!value.is_array()) return false;
      for (const auto& item : value) {
        if (!item.is_string()) return false;
      }
      return true;
  }
  return false;
}

const char* KindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::String: return "a string";
    case ArgKind::Object: return "an object";
    case ArgKind::StringList: return "a list of strings";
  }
  return "a value";
}

}  // namespace

Result<json> DecodeCallArguments(const std::string& name, const BoundMethod& method, std::string_view body) {
  // Depth is measured on the raw text, so over-nested input is refused before ParseJson builds it.
  if (JsonNestingDepth(body) > kMaxJsonNesting) return Fail("arguments are nested too deeply");
  auto parsed = ParseJson(body);
  if (!parsed || !parsed->is_array()) return Fail("the body must be a JSON array of arguments");
  const json& arguments = *parsed;
  const auto& parameters = method.parameters;
  if (arguments.size() != parameters.size()) {
    return Fail(name + " takes " + std::to_string(parameters.size()) + " argument(s), got " +
                std::to_string(arguments.size()));
  }
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (!KindMatches(parameters[i].kind, arguments[i])) {
      return Fail("argument " + std::to_string(i + 1) + " of " + name + " must be " + KindName(parameters[i].kind));
    }
  }
  return std::move(*parsed);
}

}  // namespace zelk::shell
