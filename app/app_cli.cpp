/*
 * Runs three command-line jobs against the application object: rendering a session's video with
 * progress on the terminal and cancellation by signal, checking a session's timeline and printing
 * its problems, and creating and rendering the demo project. The render and check jobs build an
 * app scope from the base container on each call. The demo job instead starts the app with a
 * browser shell context, initialises it and creates the demo project before rendering. Exit codes
 * are 0 on success, 1 on failure or found errors, 2 when the check cannot run, and 130 when
 * cancelled.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/cli_report.h"
#include "backend/di/session_rendering.h"
#include "backend/di/setup.h"
#include "backend/domain/ports/event_emitter.h"

namespace zelk {
namespace {

// Shows a rendering's progress on the terminal: one line redrawn in place
// with a bar, frames per second and the time left, or plain lines when the
// output is not a terminal.
class ProgressPrinter final : public domain::system::ProgressListener {
 public:
  // Whether stdout is a terminal is decided once, so output redirected to a file gets the plain
  // log lines instead of carriage-return redraws.
  ProgressPrinter() : terminal_(::isatty(STDOUT_FILENO) == 1) {}
  void EmitAiProgress(const domain::system::AiProgress&) override {}

  // Only the "frames" stage with a positive total is drawn. An "encoding" event with done 1 closes
  // any open bar line, so later output starts on a fresh line.
  void EmitRenderProgress(const domain::system::RenderProgress& progress) override {
    std::lock_guard lock(mutex_);
    if (progress.stage != "frames" || progress.total <= 0) {
      if (progress.stage == "encoding" && progress.done == 1) finishLine();
      return;
    }
    const double fraction =
        static_cast<double>(progress.done) / static_cast<double>(progress.total);
    // A zero or negative elapsed time gives 0 fps instead of a division by zero.
    const double fps =
        progress.elapsed > 0 ? static_cast<double>(progress.done) / progress.elapsed : 0;
    char line[160];
    if (terminal_) {
      // The leading \r moves back to the start of the line so each call overwrites the last bar;
      // open_ records that the line still has no newline.
      std::snprintf(line, sizeof line, "\r%s %3.0f%%  %lld/%lld frames  %.1f fps  %s left ",
                    ProgressBar(progress.done, progress.total, 30).c_str(), fraction * 100, static_cast<long long>(progress.done),
                    static_cast<long long>(progress.total), fps, Clock(progress.remaining).c_str());
      std::fputs(line, stdout);
      open_ = true;
    } else {
      // A line per tenth of the way, for logs.
      const int64_t tenth = std::max<int64_t>(1, progress.total / 10);
      if (progress.done == 0 || (progress.done % tenth != 0 && progress.done != progress.total))
        return;
      std::snprintf(line, sizeof line, "zelk: %lld/%lld frames, %.1f fps, %s left\n",
                    static_cast<long long>(progress.done), static_cast<long long>(progress.total),
                    fps, Clock(progress.remaining).c_str());
      std::fputs(line, stdout);
    }
    std::fflush(stdout);
  }

  // Ends the in-place bar with a newline only if one is open; RenderFromCommandLine calls it once
  // the rendering returns.
  void finishLine() {
    if (open_) std::fputs("\n", stdout);
    open_ = false;
    std::fflush(stdout);
  }

 private:
  bool terminal_;
  bool open_ = false;
  std::mutex mutex_;
};

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool ExistingFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

int RenderFromCommandLine(App& app, const std::string& sessionId, const std::string& output,
                          const usecase::RenderOptions& options) {
  // Ctrl+C (or SIGTERM) cancels the rendering: FFmpeg is stopped and nothing
  // is left behind. The signals are taken by one thread with sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);  // sent to the watcher once the rendering ended
  // The mask is set before the watcher thread is created so it inherits it; sigwait needs the
  // signals blocked, and blocking them keeps Ctrl+C from killing the process outright.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::mutex mutex;
  std::shared_ptr<usecase::VideoRendering> running;
  bool interrupted = false;
  // The watcher takes exactly one signal, then exits.
  std::thread watcher([&] {
    int received = 0;
    if (sigwait(&signals, &received) != 0) return;
    std::lock_guard lock(mutex);
    if (received == SIGUSR1) return;  // the rendering ended
    interrupted = true;
    if (running) running->Cancel();
  });
  // A video already there is replaced, as asked; the last line says so.
  const bool replacing = ExistingFile(output);
  auto printer = std::make_shared<ProgressPrinter>();
  auto rendered =
      di::RenderSessionVideo(di::SetupAppScope(app.BaseContainer()), sessionId, printer, output,
                             options, [&](std::shared_ptr<usecase::VideoRendering> rendering) {
                               std::lock_guard lock(mutex);
                               running = std::move(rendering);
                               if (interrupted) running->Cancel();
                             });
  printer->finishLine();
  {
    std::lock_guard lock(mutex);
    // Clearing it under the lock keeps a late signal from cancelling a rendering that has already
    // finished.
    running.reset();
  }
  // SIGUSR1 wakes the watcher from sigwait so join can return.
  pthread_kill(watcher.native_handle(), SIGUSR1);
  watcher.join();
  if (!rendered) {
    if (Is(rendered.error(), render::RenderingCancelled())) {
      std::fprintf(stderr, "zelk: rendering cancelled; nothing was written\n");
      // 130 is the usual shell status for termination by SIGINT (128 + 2).
      return 130;
    }
    std::fprintf(stderr, "zelk: %s\n", rendered.error().Text().c_str());
    return 1;
  }
  std::printf("zelk: rendered %s%s\n", output.c_str(),
              replacing ? " (replaced the file that was there)" : "");
  return 0;
}

}  // namespace zelk

namespace zelk {

// Only errors fail the run; warnings and hints are printed and counted but still give 0.
int CheckFromCommandLine(App& app, const std::string& sessionId) {
  auto problems = di::CheckSessionTimeline(di::SetupAppScope(app.BaseContainer()), sessionId);
  if (!problems) {
    std::fprintf(stderr, "zelk: %s\n", problems.error().Text().c_str());
    return 2;
  }
  std::map<std::string, int> counts;
  for (const auto& problem : *problems) {
    ++counts[problem.severity];
    std::string values;
    for (const auto& value : problem.values) {
      values += " " + value.name + "=";
      if (const auto* text = std::get_if<std::string>(&value.value)) {
        values += *text;
      } else {
        values += std::to_string(std::get<int64_t>(value.value));
      }
    }
    // A negative event index means the problem belongs to no event, and the label is left out.
    std::string event =
        problem.event >= 0 ? " event " + std::to_string(problem.event) : std::string();
    std::printf("%s-%s %-7s %s%s%s\n    %s\n",
                domain::TimeFormat::FromMilliseconds(problem.startMs).String().c_str(),
                domain::TimeFormat::FromMilliseconds(problem.endMs).String().c_str(),
                problem.severity.c_str(), problem.code.c_str(), event.c_str(), values.c_str(),
                checks::DescribeProblem(problem).c_str());
  }
  // operator[] reads an absent severity as 0. For example, 1 error and 2 warnings print "1 error,
  // 2 warnings, 0 hints".
  const auto counted = [&](const char* severity) {
    const int count = counts[severity];
    return std::to_string(count) + " " + severity + (count == 1 ? "" : "s");
  };
  std::printf("zelk: %s, %s, %s\n", counted("error").c_str(), counted("warning").c_str(),
              counted("hint").c_str());
  return counts["error"] > 0 ? 1 : 0;
}

int RenderDemoFromCommandLine(App& app, const std::string& output) {
  app.startup(std::make_shared<shell::BrowserShellContext>());
  if (auto initialised = app.InitializeApplication(); !initialised) {
    std::fprintf(stderr, "zelk: %s\n", initialised.error().Text().c_str());
    return 1;
  }
  // The demo becomes the current session, which is what the RenderVideo call below renders.
  if (auto demo = app.CreateDemoProject("Demo"); !demo) {
    std::fprintf(stderr, "zelk: %s\n", demo.error().Text().c_str());
    return 1;
  }
  auto session = app.CurrentSession();
  std::printf("zelk: demo project %s created\n",
              session.sessionData ? session.sessionData->uuid.c_str() : "?");
  // This is checked before rendering because afterwards the file always exists.
  const bool replacing = ExistingFile(output);
  if (auto rendered = app.RenderVideo(output); !rendered) {
    std::fprintf(stderr, "zelk: %s\n", rendered.error().Text().c_str());
    return 1;
  }
  std::printf("zelk: demo rendered to %s%s\n", output.c_str(),
              replacing ? " (replaced the file that was there)" : "");
  return 0;
}

}  // namespace zelk
