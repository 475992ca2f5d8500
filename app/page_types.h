#pragma once

#include <string>
#include <vector>

namespace zelk {

// A file of the page's TypeScript that follows from the backend's tables: its
// path under frontend/src and its whole text.
struct PageFile {
  std::string path;
  std::string text;
};

// Every such file: the bound methods and their results (bridge/methods.ts,
// bridge/results.ts), the mirrors of the stored records (models/session.ts,
// models/timeline.ts), the codes of faults and problems (bridge/codes.ts) and
// the names of the events (bridge/eventNames.ts). `make bridge-methods` writes
// them; a test fails when the committed files differ.
std::vector<PageFile> PageFiles();

// The page's mirrors of the stored records, written from the backend's record
// tables: frontend/src/models/session.ts (project, resources, settings) and
// frontend/src/models/timeline.ts.
std::string PageSessionModels();
std::string PageTimelineModels();

// The codes of the faults the backend knows and of the problems its checks
// find, each with the names of its values, and the quick-fixable problems
// (frontend/src/bridge/codes.ts).
std::string PageCodes();

// The names of the backend's events (frontend/src/bridge/eventNames.ts).
std::string PageEventNames();

}  // namespace zelk
