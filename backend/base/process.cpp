#include "backend/base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>

extern char** environ;

namespace zelk {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Closes a file descriptor when it goes out of scope.
class FdGuard {
 public:
  explicit FdGuard(int fd = -1) : fd_(fd) {}
  ~FdGuard() { Reset(); }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int Get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Kills and reaps the child unless disarmed, so that no failure path leaves a
// running program or a zombie behind.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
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
    default: return std::string(strsignal(signal_number));
  }
}

}  // namespace

std::string FindInPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= directories.size()) {
    size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    if (directory.empty()) directory = ".";
    std::string candidate = directory + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

Result<ProcessOutput> RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                                 const ProcessOptions& options, std::string* output_on_failure) {
  std::string executable = FindInPath(program);
  if (executable.empty()) {
    if (program.find('/') == std::string::npos) {
      return Fail("exec: \"" + program + "\": executable file not found in $PATH");
    }
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0) {
      return Fail("fork/exec " + program + ": " + std::strerror(errno));
    }
    return Fail("fork/exec " + program + ": permission denied");
  }

  int pipe_fds[2] = {-1, -1};
  const bool capture = options.capture != OutputCapture::None;
  if (capture && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return Fail(std::string("failed to create pipe: ") + std::strerror(errno));
  }
  FdGuard read_end(pipe_fds[0]);
  FdGuard write_end(pipe_fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, write_end.Get(), 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (options.capture == OutputCapture::Combined) {
    posix_spawn_file_actions_adddup2(&actions, write_end.Get(), 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Sockets and files of this process must not leak into the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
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

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int spawn_error = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawn_error != 0) {
    return Fail("fork/exec " + executable + ": " + std::strerror(spawn_error));
  }
  ChildGuard child(pid);
  write_end.Reset();

  std::string output;
  const auto deadline = options.timeout
                            ? std::optional(std::chrono::steady_clock::now() + *options.timeout)
                            : std::nullopt;
  bool timed_out = false;
  if (capture) {
    char buffer[65536];
    for (;;) {
      int wait_ms = -1;
      if (deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            *deadline - std::chrono::steady_clock::now());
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
      if (ready == 0) continue;
      ssize_t count = ::read(read_end.Get(), buffer, sizeof buffer);
      if (count < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (count == 0) break;
      output.append(buffer, static_cast<size_t>(count));
    }
  }

  int status = 0;
  for (;;) {
    if (timed_out) break;
    pid_t done = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      return Fail(std::string("wait failed: ") + std::strerror(errno));
    }
    if (done == 0) {
      if (std::chrono::steady_clock::now() >= *deadline) {
        timed_out = true;
        break;
      }
      ::usleep(2000);
    }
  }
  if (timed_out) {
    if (output_on_failure) *output_on_failure = output;
    // The guard kills and reaps the child.
    return Fail("timed out after " + std::to_string(options.timeout->count()) + " ms");
  }
  child.Disarm();

  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    if (output_on_failure) *output_on_failure = output;
    return Fail("exit status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    if (output_on_failure) *output_on_failure = output;
    return Fail("signal: " + SignalName(WTERMSIG(status)));
  }
  return ProcessOutput{std::move(output)};
}

}  // namespace zelk
