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
    case ArgKind::StringList:
      if (!value.is_array()) return false;
      for (const auto& item : value) {
        if (!item.is_string()) return false;
      }
      return true;
    case ArgKind::Any: return true;
  }
  return false;
}

const char* KindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::String: return "a string";
    case ArgKind::Object: return "an object";
    case ArgKind::StringList: return "a list of strings";
    case ArgKind::Any: return "a value";
  }
  return "a value";
}

}  // namespace

Result<std::vector<std::string>> DecodeCallArguments(const std::string& name, const BoundMethod& method,
                                                     std::string_view body) {
  if (JsonNestingDepth(body) > kMaxJsonNesting) return Fail("arguments are nested too deeply");
  auto parsed = ParseJson(body);
  if (!parsed || !parsed->is_array()) return Fail("the body must be a JSON array of arguments");
  const json& arguments = *parsed;
  const auto& kinds = method.arguments;
  if (arguments.size() != kinds.size()) {
    return Fail(name + " takes " + std::to_string(kinds.size()) + " argument(s), got " +
                std::to_string(arguments.size()));
  }
  std::vector<std::string> texts;
  texts.reserve(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (!KindMatches(kinds[i], arguments[i])) {
      return Fail("argument " + std::to_string(i + 1) + " of " + name + " must be " + KindName(kinds[i]));
    }
    texts.push_back(arguments[i].dump());
  }
  return texts;
}

}  // namespace zelk::shell
