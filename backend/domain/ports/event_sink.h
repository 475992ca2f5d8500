#pragma once

#include <string>

namespace zelk::domain::system {

// Where emitted events go: the shell hands them to every connected page.
// `data` is the JSON array of the event's data values ("[]" without payload).
// Implementations must not block on a listener.
class IEventSink {
 public:
  virtual ~IEventSink() = default;
  virtual void Deliver(const std::string& name, const std::string& data) = 0;
};

}  // namespace zelk::domain::system
