#pragma once

#include <string>

#include "app/app.h"
#include "shell/bound_method.h"

namespace zelk {

// The bound methods of the application object as the page bridge calls them.
shell::MethodTable BuildMethodTable(App& app);

// The page's table of the same methods (frontend/src/bridge/methods.ts): each
// method's argument types, against which the page's calls are compiled.
std::string PageMethodTable(const shell::MethodTable& table);

// The page's declarations of the results that are not stored records
// (frontend/src/bridge/results.ts), from the tables that write them.
std::string PageResultTypes();

}  // namespace zelk
