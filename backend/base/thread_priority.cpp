#include "backend/base/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelk {

void LowerThisThreadsPriority() {
  // On Linux a thread has a nice value of its own, which threads it creates
  // inherit.
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, thread, 10);
}

}  // namespace zelk
