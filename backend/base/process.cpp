/*
 * Runs external programs with posix_spawn, in two ways. RunProcess is one-shot: it finds the
 * executable and starts it with input from /dev/null. It can capture output (and error output when
 * Combined) through one pipe up to a size cap, keeps to an optional timeout with poll and WNOHANG
 * waits, and turns a bad exit into an error. ChildProcess lives longer: Start gives it an input
 * pipe and reader threads that keep the tail of its output and may pass standard output to a
 * callback. Write and CloseInput feed it, Wait reaps it and joins the readers, and Kill and the
 * destructor end it.
 */
#include "backend/base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "backend/base/fd_guard.h"

// The current process's environment, passed to the child when the options give none.
extern char** environ;

namespace zelk {
namespace {

// stat follows links; the answer is true for a regular file that the real user may execute.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Kills and reaps the child unless disarmed, so that no failure path leaves a
// running program or a zombie behind.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  // SIGKILL, then a blocking waitpid retried on EINTR; after Disarm the pid is -1, so both are
  // skipped.
  ~ChildGuard() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  // Called once the child has been reaped here, so the destructor never signals a pid that may
  // already name another process.
  void Disarm() { pid_ = -1; }

 private:
  pid_t pid_;
};

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGKILL: return "killed";
    case SIGTERM: return "terminated";
    case SIGSEGV: return "segmentation fault";
    case SIGABRT: return "aborted";
    case SIGINT: return "interrupt";
    // Signals other than the five above are named by the C library's strsignal text.
    default: return std::string(strsignal(signal_number));
  }
}

// Starts a program with its standard streams on the given descriptors (-1:
// standard input from /dev/null, output and error to /dev/null).
Status Spawn(const std::string& program, const std::string& executable, const std::vector<std::string>& arguments,
             const std::optional<std::vector<std::string>>& environment, int input, int output, int error,
             pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Each stream is either duplicated onto 0, 1 or 2 or opened on /dev/null in the child, so the
  // child never keeps this process's own standard streams.
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (error >= 0) {
    posix_spawn_file_actions_adddup2(&actions, error, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Sockets and files of this process must not leak into the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // SIGPIPE, SIGINT and SIGTERM go back to their default action in the child even if this process
  // ignores or handles them, and the child starts with no signal blocked.
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  sigaddset(&default_signals, SIGINT);
  sigaddset(&default_signals, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // argv[0] is the name as given, not the resolved path; both vectors hold pointers into the
  // caller's strings, which live until posix_spawn returns.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (environment) {
    for (const auto& entry : *environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }

  // What a program creates is the user's alone, as zelk's own files are.
  // posix_spawn has no umask of its own: the child takes this process's at
  // the moment it starts, so it is narrowed for that moment only (other
  // threads creating files meanwhile set their modes explicitly).
  static std::mutex spawning;
  int spawn_error = 0;
  {
    // The lock keeps two spawns from saving and restoring each other's narrowed umask, which could
    // otherwise leave 077 in place.
    std::lock_guard lock(spawning);
    const mode_t previous = ::umask(077);
    spawn_error = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(),
                                environment ? envp.data() : environ);
    ::umask(previous);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns its error number rather than setting errno.
  if (spawn_error != 0) return Fail("fork/exec " + executable + ": " + std::strerror(spawn_error));
  return Ok();
}

// The text of a program's end when it did not end well; empty when it did.
std::string ExitText(int status) {
  // A zero exit gives empty; exit code 1 gives "exit status 1", and SIGSEGV gives "signal:
  // segmentation fault".
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + SignalName(WTERMSIG(status));
  return "";
}

// Finds the executable of a program, or says why there is none.
Result<std::string> Executable(const std::string& program) {
  // The reason is worked out only after the search fails. A bare name means the PATH search
  // failed. A path stat cannot read gives its errno text, and one that exists but is no executable
  // regular file is reported as permission denied.
  std::string executable = FindInPath(program);
  if (!executable.empty()) return executable;
  if (program.find('/') == std::string::npos) {
    return Fail(codes::ProgramNotFound, "exec: \"" + program + "\": executable file not found in $PATH",
                {{"program", program}});
  }
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) return Fail("fork/exec " + program + ": " + std::strerror(errno));
  return Fail("fork/exec " + program + ": permission denied");
}

}  // namespace

// Only PATH, HOME, LANG and TMPDIR are copied, each only when set, and PATH gets a default list
// when it is missing.
std::vector<std::string> ToolEnvironment() {
  std::vector<std::string> environment;
  for (const char* name : {"PATH", "HOME", "LANG", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  if (!std::getenv("PATH")) environment.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  return environment;
}

std::string FindInPath(const std::string& name) {
  // A name with a slash is checked as it is and never searched for.
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= directories.size()) {
    size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    // An empty PATH element, as in "a::b" or a trailing colon, means the current folder.
    if (directory.empty()) directory = ".";
    std::string candidate = directory + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

Result<ProcessOutput> RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                                 const ProcessOptions& options, std::string* output_on_failure) {
  // No pipe is made and nothing is started when no executable is found.
  auto found = ZELK_TRY(Executable(program));
  const std::string& executable = found;

  int pipe_fds[2] = {-1, -1};
  const bool capture = options.capture != OutputCapture::None;
  // O_CLOEXEC keeps both ends out of the child except through the dup2 in Spawn.
  if (capture && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return Fail(std::string("failed to create pipe: ") + std::strerror(errno));
  }
  FdGuard read_end(pipe_fds[0]);
  FdGuard write_end(pipe_fds[1]);

  pid_t pid = -1;
  // Error output goes into the pipe only for Combined; otherwise it goes to /dev/null, as output
  // does when nothing is captured.
  ZELK_TRY(Spawn(program, executable, arguments, options.environment, /*input=*/-1,
                 capture ? write_end.Get() : -1, options.capture == OutputCapture::Combined ? write_end.Get() : -1,
                 pid));
  ChildGuard child(pid);
  // The parent's copy of the write end must be closed, or read would never see end of file after
  // the child exits.
  write_end.Reset();

  std::string output;
  size_t dropped = 0;
  const bool deadline = options.timeout.has_value();
  const auto deadlineAt = deadline ? std::chrono::steady_clock::now() + *options.timeout
                                   : std::chrono::steady_clock::time_point::max();
  bool timed_out = false;
  if (capture) {
    char buffer[65536];
    for (;;) {
      // -1 makes poll wait without limit; with a deadline it waits at most the time left, so 1500
      // ms left gives a 1500 ms poll.
      int wait_ms = -1;
      if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadlineAt - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          timed_out = true;
          break;
        }
        wait_ms = static_cast<int>(left.count());
      }
      pollfd descriptor{read_end.Get(), POLLIN, 0};
      int ready = ::poll(&descriptor, 1, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // A poll that timed out loops back, where the time left is now at most zero and the timeout
      // is recorded.
      if (ready == 0) continue;
      ssize_t count = ::read(read_end.Get(), buffer, sizeof buffer);
      if (count < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // End of file: every holder of the write end, the child included, has closed it.
      if (count == 0) break;
      // Bytes beyond maxOutput are still read, so the child never blocks on a full pipe, but they
      // are only counted. With maxOutput 100, 80 bytes kept and a 50-byte read, 20 are kept and 30
      // dropped.
      const size_t room = options.maxOutput > output.size() ? options.maxOutput - output.size() : 0;
      const size_t kept = std::min(room, static_cast<size_t>(count));
      output.append(buffer, kept);
      dropped += static_cast<size_t>(count) - kept;
    }
  }
  const auto withDropped = [&](std::string failure) {
    if (dropped == 0) return failure;
    return failure + " (output beyond " + std::to_string(options.maxOutput) + " bytes dropped: " +
           std::to_string(dropped) + " bytes)";
  };

  int status = 0;
  for (;;) {
    if (timed_out) break;
    // With a deadline the wait checks every 2 ms so that the deadline can stop it; without one it
    // blocks until the child ends.
    pid_t done = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      return Fail(std::string("wait failed: ") + std::strerror(errno));
    }
    if (done == 0) {
      if (std::chrono::steady_clock::now() >= deadlineAt) {
        timed_out = true;
        break;
      }
      ::usleep(2000);
    }
  }
  // The output read so far is handed back even on a timeout.
  if (timed_out) {
    if (output_on_failure) *output_on_failure = output;
    // The guard kills and reaps the child.
    return Fail(withDropped("timed out after " + std::to_string(options.timeout->count()) + " ms"));
  }
  // The child has been reaped here, so the guard must not signal its pid.
  child.Disarm();

  if (std::string failure = ExitText(status); !failure.empty()) {
    if (output_on_failure) *output_on_failure = output;
    return Fail(withDropped(failure));
  }
  return ProcessOutput{std::move(output), dropped};
}

namespace {

// Reads a descriptor to its end on a thread of its own, handing each chunk
// to `take`, then closes it.
std::thread ReadToEnd(int fd, std::function<void(std::string_view)> take) {
  // The thread owns the descriptor and closes it at end of file or on a read error.
  return std::thread([fd, take = std::move(take)] {
    char buffer[16384];
    for (;;) {
      const ssize_t count = ::read(fd, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      take(std::string_view(buffer, static_cast<size_t>(count)));
    }
    ::close(fd);
  });
}

}  // namespace

// Shared by the caller's threads, the reader threads and Kill; the mutex guards output, reaped and
// status.
struct ChildProcess::State {
  pid_t pid = -1;
  int input = -1;
  std::thread reader;
  std::thread standardOutputReader;
  // How much of the output's end is kept; see the trimming in Start.
  size_t keepOutput = 0;
  mutable std::mutex mutex;
  std::string output;    // the kept end of the output
  bool reaped = false;   // under mutex
  int status = 0;        // valid once reaped
};

Result<std::unique_ptr<ChildProcess>> ChildProcess::Start(const std::string& program,
                                                          const std::vector<std::string>& arguments,
                                                          const Options& options) {
  // Writing into a pipe whose reader is gone must fail with EPIPE, not end
  // this program.
  static std::once_flag ignorePipeSignal;
  // SIGPIPE is ignored only while it still has its default action, so a handler set elsewhere is
  // left alone; this runs once per process.
  std::call_once(ignorePipeSignal, [] {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
  });
  auto found = ZELK_TRY(Executable(program));

  int inputPipe[2] = {-1, -1};
  int outputPipe[2] = {-1, -1};
  // When a later pipe fails, the guards of earlier ones close them on the early return.
  if (::pipe2(inputPipe, O_CLOEXEC) != 0) return Fail(std::string("failed to create pipe: ") + std::strerror(errno));
  FdGuard inputRead(inputPipe[0]), inputWrite(inputPipe[1]);
  if (::pipe2(outputPipe, O_CLOEXEC) != 0) return Fail(std::string("failed to create pipe: ") + std::strerror(errno));
  FdGuard outputRead(outputPipe[0]), outputWrite(outputPipe[1]);
  int standardPipe[2] = {-1, -1};
  if (options.onStandardOutput && ::pipe2(standardPipe, O_CLOEXEC) != 0) {
    return Fail(std::string("failed to create pipe: ") + std::strerror(errno));
  }
  FdGuard standardRead(standardPipe[0]), standardWrite(standardPipe[1]);

  pid_t pid = -1;
  // Error output always goes to the output pipe. Standard output goes to its own pipe when there
  // is a callback, else into the same output pipe.
  ZELK_TRY(Spawn(program, found, arguments, options.environment, inputRead.Get(),
                 options.onStandardOutput ? standardWrite.Get() : outputWrite.Get(), outputWrite.Get(), pid));
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  child->state_ = std::make_unique<State>();
  State& state = *child->state_;
  state.pid = pid;
  state.keepOutput = options.keepOutput;
  // The parent keeps only input's write end; its copies of the child's ends are closed, so each
  // reader sees end of file once the child is done with them.
  state.input = inputWrite.Release();
  inputRead.Reset();
  outputWrite.Reset();
  standardWrite.Reset();
  // The callback refers to State, which lives on the heap owned by the ChildProcess; Wait, also
  // run by the destructor, joins the thread before State can go.
  state.reader = ReadToEnd(outputRead.Release(), [&state](std::string_view chunk) {
    std::lock_guard lock(state.mutex);
    state.output.append(chunk);
    // The buffer is trimmed only when it passes twice keepOutput, and then back to its last
    // keepOutput bytes. With keepOutput 1000, growing to 2010 bytes leaves the last 1000; with
    // keepOutput 0, each chunk is dropped.
    if (state.output.size() > 2 * state.keepOutput) state.output.erase(0, state.output.size() - state.keepOutput);
  });
  if (options.onStandardOutput) state.standardOutputReader = ReadToEnd(standardRead.Release(), options.onStandardOutput);
  return child;
}

// Kill comes before Wait, so destroying a running child never blocks on it.
ChildProcess::~ChildProcess() {
  if (!state_) return;
  Kill();
  (void)Wait();
}

Status ChildProcess::Write(const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // Short writes are looped over. A child that closed its input gives EPIPE instead of a signal,
    // since Start ignores SIGPIPE when it had its default action.
    const ssize_t written = ::write(state_->input, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail(errno == EPIPE ? std::string("the program stopped reading its input")
                                 : std::string("write: ") + std::strerror(errno));
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return Ok();
}

void ChildProcess::CloseInput() {
  // exchange leaves -1 behind, so a second call does nothing.
  if (state_->input >= 0) ::close(std::exchange(state_->input, -1));
}

Status ChildProcess::Wait() {
  // Input is closed first, so a program that reads to end of file can finish.
  CloseInput();
  {
    std::unique_lock lock(state_->mutex);
    if (!state_->reaped) {
      // Wait for the end without reaping, so that the process id cannot be
      // reused while Kill may still signal it; reap under the lock.
      lock.unlock();
      siginfo_t info{};
      while (::waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
      }
      lock.lock();
      // Another Wait may have reaped the child meanwhile; checking again keeps waitpid from
      // running twice for one pid.
      if (!state_->reaped) {
        int status = 0;
        while (::waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
        }
        state_->reaped = true;
        state_->status = status;
      }
    }
  }
  // The readers end once their pipes reach end of file, after which every chunk of output has been
  // taken.
  if (state_->reader.joinable()) state_->reader.join();
  if (state_->standardOutputReader.joinable()) state_->standardOutputReader.join();
  std::lock_guard lock(state_->mutex);
  // The status is read under the lock, as Wait on another thread may have set it.
  if (std::string failure = ExitText(state_->status); !failure.empty()) return Fail(failure);
  return Ok();
}

// Polls every 5 ms without reaping: true once the child has ended or been reaped, so that a later
// Wait still collects its status.
bool ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->reaped) return true;
    }
    siginfo_t info{};
    info.si_pid = 0;
    // si_pid stays 0 when WNOHANG finds that the child has not ended yet.
    if (::waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid != 0) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::Kill() {
  std::lock_guard lock(state_->mutex);
  // Until it is reaped the process id still names this child.
  if (!state_->reaped) ::kill(state_->pid, SIGKILL);
}

// A copy of the kept end of the output, taken under the lock while the reader may still be
// appending.
std::string ChildProcess::Output() const {
  std::lock_guard lock(state_->mutex);
  return state_->output;
}

}  // namespace zelk
