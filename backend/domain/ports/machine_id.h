#pragma once

#include <string>

#include "backend/base/error.h"

namespace zelk::domain::system {

// A machine-bound identity: HMAC-SHA256, keyed with the machine's id, over the
// application id, as 64 lower-case hexadecimal characters.
class IMachineID {
 public:
  virtual ~IMachineID() = default;
  [[nodiscard]] virtual Result<std::string> Get(const std::string& appId) = 0;
};

}  // namespace zelk::domain::system
