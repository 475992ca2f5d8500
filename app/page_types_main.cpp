// zelk_page_types <frontend/src>: writes the page's TypeScript that follows
// from the backend's tables: the bound methods (bridge/methods.ts) and the
// mirrors of the stored records (models/session.ts, models/timeline.ts).
#include <fstream>
#include <iostream>
#include <string>

#include "app/app_bindings.h"
#include "app/page_types.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zelk_page_types <frontend/src folder>\n";
    return 2;
  }
  const std::string folder = argv[1];
  zelk::App app(nullptr);
  const std::pair<std::string, std::string> files[] = {
      {"/bridge/methods.ts", zelk::PageMethodTable(zelk::BuildMethodTable(app))},
      {"/bridge/results.ts", zelk::PageResultTypes()},
      {"/models/session.ts", zelk::PageSessionModels()},
      {"/models/timeline.ts", zelk::PageTimelineModels()},
  };
  for (const auto& [name, text] : files) {
    std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
    if (!(out << text)) {
      std::cerr << "cannot write " << folder << name << "\n";
      return 1;
    }
  }
  return 0;
}
