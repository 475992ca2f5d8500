#pragma once

#include <string>
#include <vector>

#include "backend/domain/models/timeline_data.h"

namespace zelk::domain::models {

// The ids of the resources an event draws or plays, in the order it names
// them (an image event's entries, an audio event's sound, a voiced line's
// recording).
[[nodiscard]] std::vector<std::string> ResourceIdsOf(const Event& event);

}  // namespace zelk::domain::models
