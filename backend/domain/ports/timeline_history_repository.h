#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk::domain::repository {

// The two stacks of a session's timeline history: the earlier versions that
// undo goes back to, and the later ones that redo goes forward to again.
enum class HistoryStack { Undo, Redo };

// Earlier versions of one session's timeline.json, kept byte for byte in the
// session folder so that they outlive the program. Each stack holds at most
// `kLimit` versions; pushing onto a full stack forgets its oldest version.
class TimelineHistoryRepository {
 public:
  static constexpr size_t kLimit = 50;

  virtual ~TimelineHistoryRepository() = default;
  [[nodiscard]] virtual Status Push(HistoryStack stack, const std::string& version) = 0;
  // The newest version of the stack, removed from it; nothing when it is empty.
  [[nodiscard]] virtual Result<std::optional<std::string>> Pop(HistoryStack stack) = 0;
  [[nodiscard]] virtual Result<size_t> Count(HistoryStack stack) = 0;
  [[nodiscard]] virtual Status Clear(HistoryStack stack) = 0;
  // Every version of the stack, oldest first, left in place.
  [[nodiscard]] virtual Result<std::vector<std::string>> Versions(HistoryStack stack) = 0;
};

}  // namespace zelk::domain::repository
