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

// One step of the history: the timeline.json it restores and, for a step that
// changed the resources (a removal), the resources.json it restores with it.
struct HistoryVersion {
  std::string timeline;
  std::optional<std::string> resources;
};

// Earlier versions of one session's timeline.json (and resources.json, where a
// step changed it), kept byte for byte in the session folder so that they
// outlive the program. Each stack holds at most
// `kLimit` versions; pushing onto a full stack forgets its oldest version.
class TimelineHistoryRepository {
 public:
  static constexpr size_t kLimit = 50;

  virtual ~TimelineHistoryRepository() = default;
  [[nodiscard]] virtual Status Push(HistoryStack stack, const HistoryVersion& version) = 0;
  // The newest version of the stack, removed from it; nothing when it is empty.
  [[nodiscard]] virtual Result<std::optional<HistoryVersion>> Pop(HistoryStack stack) = 0;
  [[nodiscard]] virtual Result<size_t> Count(HistoryStack stack) = 0;
  [[nodiscard]] virtual Status Clear(HistoryStack stack) = 0;
  // Every version of the stack, oldest first, left in place.
  [[nodiscard]] virtual Result<std::vector<HistoryVersion>> Versions(HistoryStack stack) = 0;
  // The resources.json texts the versions of both stacks keep (few: only a
  // removal keeps one), without reading their timelines.
  [[nodiscard]] virtual Result<std::vector<std::string>> KeptResources() = 0;
};

}  // namespace zelk::domain::repository
