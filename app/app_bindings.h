#pragma once

#include "app/app.h"
#include "shell/bound_method.h"

namespace zelk {

// The bound methods of the application object as the page bridge calls them.
shell::MethodTable BuildMethodTable(App& app);

}  // namespace zelk
