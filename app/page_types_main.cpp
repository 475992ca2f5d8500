// zelk_page_types <frontend/src>: writes the page's TypeScript that follows
// from the backend's tables (see PageFiles).
#include <fstream>
#include <iostream>
#include <string>

#include "app/page_types.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zelk_page_types <frontend/src folder>\n";
    return 2;
  }
  const std::string folder = argv[1];
  for (const auto& [name, text] : zelk::PageFiles()) {
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!(out << text)) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
