#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"

namespace zelk {

enum class OutputCapture {
  None,        // output discarded
  StdoutOnly,  // standard output captured, standard error discarded
  Combined,    // both captured into one text, in the order they arrive
};

struct ProcessOptions {
  OutputCapture capture = OutputCapture::None;
  // When set, the program is killed once this much time has passed.
  std::optional<std::chrono::milliseconds> timeout;
};

struct ProcessOutput {
  std::string output;
};

// Runs a program directly from an argument vector (never through a shell) with
// standard input closed, waits for it and reaps it. A program named without a
// slash is looked up in PATH. Fails when the program cannot be started ("exec:
// ..."), ends with a non-zero status ("exit status N"), is ended by a signal
// ("signal: ...") or runs past the time limit. On failure the captured output
// is still available through the second parameter when given.
[[nodiscard]] Result<ProcessOutput> RunProcess(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               const ProcessOptions& options,
                                               std::string* output_on_failure = nullptr);

// Finds a program in PATH; empty when it is not there.
std::string FindInPath(const std::string& name);

}  // namespace zelk
