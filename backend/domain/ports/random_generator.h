/*
 * Declares the port through which domain code fills a caller's buffer with secure random bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/base/error.h"

namespace zelk::domain::system {

// Cryptographically secure random bytes.
class IRandomGenerator {
 public:
  virtual ~IRandomGenerator() = default;
  [[nodiscard]] virtual Result<size_t> Read(uint8_t* buffer, size_t size) = 0;
};

}  // namespace zelk::domain::system
