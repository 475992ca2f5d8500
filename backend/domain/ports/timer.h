#pragma once

#include <memory>

#include "backend/domain/models/timestamp.h"

namespace zelk::domain::system {

// The clock: the current local time.
class ITimer {
 public:
  virtual ~ITimer() = default;
  virtual models::Timestamp Now() = 0;
};

}  // namespace zelk::domain::system
