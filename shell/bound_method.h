#pragma once

#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk::shell {

// The JSON kind an argument of a bound method must have.
enum class ArgKind { String, Object, StringList };

// One parameter of a bound method: the kind its JSON value must have, and its
// type as the page's TypeScript names it, with the module that declares it
// (empty for the language's own types), for the page's table of methods.
struct Parameter {
  ArgKind kind;
  std::string pageType;
  std::string pageModule;
};

// Why a call has no result. A bad request is the caller's fault (arguments
// that do not fit the method, answered 400); a failure is the method's own
// error, answered as the call's error.
struct CallFailure {
  enum class Kind { BadRequest, Failed };
  Kind kind;
  Error error;  // its text, code and values are the call's answer
};

// The result as JSON text ("null" for nothing), or why there is none.
using CallResult = std::expected<std::string, CallFailure>;

// One method of the application object as the page calls it: its parameters,
// and a call that receives the arguments (a JSON array already checked
// against the parameters' kinds) and answers the result.
struct BoundMethod {
  std::vector<Parameter> parameters;
  std::function<CallResult(const nlohmann::json& arguments)> call;
  // What a successful call answers, as the page's TypeScript names it ("null"
  // for nothing); its kind is not used.
  Parameter result{ArgKind::Object, "unknown", ""};
};

using MethodTable = std::map<std::string, BoundMethod>;

}  // namespace zelk::shell
