#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  // When set, the program's whole environment ("NAME=value" entries);
  // otherwise it inherits this process's.
  std::optional<std::vector<std::string>> environment;
  // The most output kept; the rest is read and dropped, so that a program
  // that prints without end cannot fill this process's memory.
  size_t maxOutput = kMaxCapturedOutput;

  static constexpr size_t kMaxCapturedOutput = 1u << 20;
};

struct ProcessOutput {
  std::string output;
  // Bytes printed beyond maxOutput and dropped.
  size_t dropped = 0;
};

// Runs a program directly from an argument vector (never through a shell) with
// standard input closed, waits for it and reaps it. A program named without a
// slash is looked up in PATH. Fails when the program cannot be started ("exec:
// ..."), ends with a non-zero status ("exit status N"), is ended by a signal
// ("signal: ...") or runs past the time limit; a failure's text says when
// output was dropped. On failure the captured output is still available
// through the second parameter when given. Files and folders the program
// creates are private to the user (umask 077), as zelk's own are.
[[nodiscard]] Result<ProcessOutput> RunProcess(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               const ProcessOptions& options,
                                               std::string* output_on_failure = nullptr);

// The environment outside tools (FFmpeg, ffprobe) run with: only what they
// need to find programs, a home, a language and a temporary folder. Nothing
// else of this process's environment reaches them: no secret, no library
// preloading, no FFmpeg report or option variables.
std::vector<std::string> ToolEnvironment();

// Finds a program in PATH; empty when it is not there.
std::string FindInPath(const std::string& name);

// A program running beside the caller: the caller feeds its standard input
// while its standard output and error are collected in the background (the
// last `keepOutput` bytes are kept, enough for the reason of a failure), or
// its standard output is handed to `onStandardOutput` as it arrives. The
// program is killed and reaped if the object goes away while it runs, so no
// way out leaves a process or a zombie behind. Writing to a program that has
// stopped reading fails instead of raising SIGPIPE.
class ChildProcess {
 public:
  struct Options {
    size_t keepOutput = 64 * 1024;
    std::optional<std::vector<std::string>> environment;  // as in ProcessOptions
    // When set, receives the standard output chunk by chunk, on a thread of
    // its own and in order, instead of it being kept; standard error is
    // still kept. Every call has returned once Wait has.
    std::function<void(std::string_view)> onStandardOutput;
  };
  [[nodiscard]] static Result<std::unique_ptr<ChildProcess>> Start(const std::string& program,
                                                                   const std::vector<std::string>& arguments,
                                                                   const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes every byte to the program's standard input; fails once the
  // program has stopped reading (it ended, or it was killed).
  [[nodiscard]] Status Write(const void* data, size_t size);
  // Closes standard input: the program sees the end of its input.
  void CloseInput();
  // Waits for the program to end: "exit status N" or "signal: ..." when it
  // did not end well.
  [[nodiscard]] Status Wait();
  // Waits at most `limit` for the program to end; true once it has ended
  // (Wait then returns at once).
  [[nodiscard]] bool WaitFor(std::chrono::milliseconds limit);
  // Ends the program at once; safe from any thread, also while another one
  // writes or waits.
  void Kill();
  // The end of what the program printed so far.
  [[nodiscard]] std::string Output() const;

 private:
  ChildProcess() = default;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zelk
