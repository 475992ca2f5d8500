#include "app.h"

#include <cstdio>

namespace zelk {

int RenderFromCommandLine(App& app, const std::string& sessionId, const std::string& output) {
  (void)app;
  std::fprintf(stderr, "zelk: cannot render %s to %s: rendering is not part of this build yet\n", sessionId.c_str(),
               output.c_str());
  return 1;
}

}  // namespace zelk
