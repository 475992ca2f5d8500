#pragma once

#include <string>

#include "backend/base/error.h"

namespace zelk::domain::system {

// The source of every id: time-based UUIDs (RFC 4122 version 1), lower case.
class IUuidGenerator {
 public:
  virtual ~IUuidGenerator() = default;
  [[nodiscard]] virtual Result<std::string> Generate() = 0;
};

}  // namespace zelk::domain::system
