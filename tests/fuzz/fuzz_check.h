#pragma once

#include <cstdio>
#include <cstdlib>

// A property a fuzz target checks on every input. A broken property aborts,
// which libFuzzer (and the corpus replay test) report as a crash.
#define FUZZ_CHECK(condition)                                                          \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)
