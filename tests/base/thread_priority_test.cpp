/*
 * Checks that LowerThisThreadsPriority raises the nice value of the calling thread and of threads
 * it later starts, while leaving other threads unchanged.
 */
#include "backend/base/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace zelk {
namespace {

// On Linux, getpriority with a thread id from gettid reads that single thread's nice value.
int NiceOfThisThread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

TEST(ThreadPriorityTest, OnlyTheLoweredThreadAndThoseItStartsYield) {
  const int before = NiceOfThisThread();
  int lowered = 0;
  int started = 0;
  std::thread background([&] {
    LowerThisThreadsPriority();
    lowered = NiceOfThisThread();
    std::thread([&] { started = NiceOfThisThread(); }).join();
  });
  background.join();
  // The nice value is capped at 19: a start of 0 gives 10, while 15 gives 19.
  EXPECT_EQ(lowered, std::min(before + 10, 19));
  EXPECT_EQ(started, lowered) << "a decoder's threads started by the background thread yield too";
  EXPECT_EQ(NiceOfThisThread(), before) << "the rest of the program keeps its priority";
}

}  // namespace
}  // namespace zelk
