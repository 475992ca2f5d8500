#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk::shell {

// The JSON kind an argument of a bound method must have.
enum class ArgKind { String, Object, StringList, Any };

// One method of the application object as the page calls it: its argument
// kinds and a call that receives the arguments as JSON texts and answers the
// result as JSON text ("null" for nothing). A failed result is the method's
// error; an argument that cannot be decoded is refused as a bad request.
struct BoundMethod {
  std::vector<ArgKind> arguments;
  std::function<Result<std::string>(const std::vector<std::string>& argumentsJson)> call;
};

// Marks an argument decoding failure, answered with 400 rather than as the
// method's own error.
struct BadArgument {
  std::string message;
};

using MethodTable = std::map<std::string, BoundMethod>;

}  // namespace zelk::shell
