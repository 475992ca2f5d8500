#pragma once

#include <string>

namespace zelk {

// The page's mirrors of the stored records, written from the backend's record
// tables: frontend/src/models/session.ts (project, resources, settings) and
// frontend/src/models/timeline.ts. `make bridge-methods` writes them; a test
// fails when the committed files differ.
std::string PageSessionModels();
std::string PageTimelineModels();

}  // namespace zelk
