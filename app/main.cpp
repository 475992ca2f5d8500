// zelk: turns a plain-language description into a short video.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/app_bindings.h"
#include "app/app_make.h"
#include "backend/base/dotenv.h"
#include "backend/base/leftovers.h"
#include "backend/base/log.h"
#include "backend/base/temp_folder.h"
#include "backend/di/setup.h"
#include "backend/render/embedded_font.h"
#include "backend/render/render_files.h"
#include "backend/render/render_quality.h"
#include "backend/usecase/video_rendering.h"
#include "shell/event_hub.h"
#include "shell/http_bridge.h"
#include "shell/window.h"

namespace {

// The usage text is printed to standard output by --help, with exit status 0. After a parse error
// it goes to standard error, below "zelk: <message>" and a blank line, with exit status 2. Its
// paragraphs on make, edit and list document commands that RunCommand hands off before
// ParseOptions ever sees them.
constexpr const char* kUsage =
    "Usage: zelk [--serve [--port N]]\n"
    "       zelk make \"DESCRIPTION\" [FILE...] [-o OUT.mp4] [options]\n"
    "       zelk make --batch JOBS.jsonl [--jobs N]\n"
    "       zelk edit PROJECT \"REQUEST\" [-o OUT.mp4]\n"
    "       zelk list [--json]\n"
    "       zelk --render <session-id> <output.mp4> [--quality Q] [--subtitles LIST] "
    "[--frame-files] [--allow-missing]\n"
    "       zelk --demo [output.mp4]\n"
    "       zelk --check <session-id>\n"
    "       zelk --export mlt|otio <session-id> <path> [--link-media]\n"
    "\n"
    "  (no option)        open the zelk window\n"
    "  --serve            run without a window and serve the interface to a browser on\n"
    "                     127.0.0.1; prints the address to open (with its access token)\n"
    "  --port N           the port for --serve (default 0: any free port)\n"
    "  --render ID OUT    render the session ID of the data folder to the MP4 file OUT\n"
    "                     (Ctrl+C stops it and leaves nothing behind)\n"
    "  --quality Q        with --render: draft, standard or high, in place of the project's "
    "choice\n"
    "  --subtitles LIST   with --render: srt, vtt and/or track, separated by commas (OUT's name\n"
    "                     with .srt or .vtt; track: a subtitle track in the MP4), in place of the\n"
    "                     project's choice; \"none\" for none\n"
    "  --frame-files      with --render: pass frames to FFmpeg through PNG files\n"
    "  --allow-missing    with --render: render a timeline that names resources the project\n"
    "                     no longer has, without them (otherwise it fails before any frame)\n"
    "  --check ID         check the timeline of the session ID and list its problems; the exit\n"
    "                     status is 1 when errors remain, 0 when none (warnings and hints pass)\n"
    "  --export F ID OUT  export the timeline of the session ID for another editor as MLT XML\n"
    "                     (mlt: Shotcut, Kdenlive, melt) or OpenTimelineIO (otio) at OUT, its media\n"
    "                     copied into OUT's folder (--link-media: linked) and its subtitles as .srt\n"
    "  --demo [OUT]       create the demo project and render it to OUT (default zelk-demo.mp4)\n"
    "  --help             show this help\n"
    "\n"
    "zelk make: from a description to an MP4, without the window. Creates a project\n"
    "(listed like any other), imports the FILEs (pictures, clips, sound), has the\n"
    "configured model write the timeline, voices it, checks it, has the model mend the\n"
    "errors the checks find, and renders. Uses the settings and the data folder of the\n"
    "desktop program.\n"
    "  -o OUT.mp4         the video (default: \"<project name>.mp4\" in this folder)\n"
    "  --overwrite        replace a video that is already there (otherwise refused)\n"
    "  --format F         16:9 (1920x1080), 9:16 (1080x1920), 1:1 (1080x1080),\n"
    "                     4:5 (1080x1350) or WxH\n"
    "  --fps N            frames a second\n"
    "  --quality Q        draft, standard or high\n"
    "  --subtitles LIST   srt, vtt and/or track, separated by commas, or none\n"
    "  --voice L=E:V      the voice of speaker label L: voicevox:STYLE-ID,\n"
    "                     speechServer:VOICE or builtin:VOICE (repeatable)\n"
    "  --project NAME     the project's name (default: from the description)\n"
    "  --no-review        skip the model's review of the checks' errors\n"
    "  --json             JSON lines, also on a terminal: {\"stage\",\"done\",\"total\",\n"
    "                     \"message\"} for each step, then {\"project\",\"output\",\"duration\",\n"
    "                     \"problems\",\"tokens\"}, or {\"failure\":{\"code\",\"explanation\",\"error\"}}\n"
    "                     (the default when standard output is not a terminal)\n"
    "  --verbose          also write the log to standard error\n"
    "  --batch FILE       one job per line, a JSON object with the options' names as\n"
    "                     keys: {\"description\": \"...\", \"files\": [...], \"output\": \"a.mp4\",\n"
    "                     \"format\": \"9:16\", \"no-review\": true}; one outcome line per job\n"
    "  --jobs N           with --batch: run N jobs at a time (default 1)\n"
    "zelk edit PROJECT REQUEST: one conversational edit of the project (its id or\n"
    "name), rendered to -o OUT.mp4 when given. zelk list: the projects (id, name,\n"
    "length, last change).\n"
    "\n"
    "Exit status: 0 done; 1 a job failed (in a batch: at least one); 2 bad usage (an\n"
    "unknown option or format, a missing file, an output already there); 3 not\n"
    "configured (no model key or address, no FFmpeg); 130 interrupted (Ctrl+C cancels a\n"
    "rendering and leaves no half video). A failure prints its code and its explanation.\n";

// ParseOptions fills this and main reads it. With no arguments, mode stays Window and the window
// opens. The render fields are read only in Render mode, linkMedia only in Export mode, and port
// only in Serve mode.
struct Options {
  enum class Mode { Window, Serve, Render, Demo, Check, Export, Help } mode = Mode::Window;
  int port = 0;
  std::string sessionId;
  std::string output;
  zelk::usecase::RenderOptions render;
  std::string exportFormat;
  bool linkMedia = false;
};

// Walks argv from index 1 and stops at the first bad argument, leaving a message in error. Fields
// set before that point stay set. Options may come in any order, and each mode option overwrites
// mode, sessionId and output. For example, "--check A --render B out.mp4" ends as a Render of B to
// out.mp4. Options that belong to another mode are accepted and then ignored.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      options.mode = Options::Mode::Help;
    } else if (argument == "--serve") {
      options.mode = Options::Mode::Serve;
    } else if (argument == "--port") {
      if (i + 1 >= argc) {
        error = "--port needs a number";
        return false;
      }
      char* end = nullptr;
      // The value is consumed here, so a rejected value is still reported by its text in argv[i].
      long port = std::strtol(argv[++i], &end, 10);
      // The *end test rejects trailing characters, so "80x" fails. The range check limits the port
      // to 0–65535, where 0 means any free port.
      if (!end || *end != '\0' || port < 0 || port > 65535) {
        error = std::string("invalid port: ") + argv[i];
        return false;
      }
      options.port = static_cast<int>(port);
    } else if (argument == "--render") {
      // Both operands must exist: with "--render" at i, argv[i+1] and argv[i+2] are needed, so i +
      // 2 must be below argc.
      if (i + 2 >= argc) {
        error = "--render needs a session id and an output file";
        return false;
      }
      options.mode = Options::Mode::Render;
      options.sessionId = argv[++i];
      options.output = argv[++i];
    } else if (argument == "--check") {
      if (i + 1 >= argc) {
        error = "--check needs a session id";
        return false;
      }
      options.mode = Options::Mode::Check;
      options.sessionId = argv[++i];
    } else if (argument == "--export") {
      // --export takes three operands in a fixed order (format, session id, output), so i + 3 must
      // be below argc.
      if (i + 3 >= argc) {
        error = "--export needs a format (mlt or otio), a session id and an output file";
        return false;
      }
      options.mode = Options::Mode::Export;
      options.exportFormat = argv[++i];
      options.sessionId = argv[++i];
      options.output = argv[++i];
    } else if (argument == "--link-media") {
      options.linkMedia = true;
    } else if (argument == "--frame-files") {
      options.render.frameFiles = true;
    } else if (argument == "--allow-missing") {
      options.render.allowMissing = true;
    } else if (argument == "--quality") {
      // When there is no next argument, quality is nullopt, so !quality short-circuits and argv[i
      // + 1] is never read below.
      const auto quality = i + 1 < argc ? zelk::render::ParseQuality(argv[i + 1]) : std::nullopt;
      if (!quality || std::string(argv[i + 1]).empty()) {
        error = "--quality needs draft, standard or high";
        return false;
      }
      options.render.quality = *quality;
      // The value is skipped only after it has been accepted, so the loop resumes at the argument
      // after it.
      ++i;
    } else if (argument == "--subtitles") {
      zelk::domain::models::SubtitleChoice choice;
      if (i + 1 >= argc || !zelk::ParseSubtitles(argv[i + 1], choice)) {
        error = "--subtitles needs srt, vtt and/or track, separated by commas, or none";
        return false;
      }
      options.render.subtitles = choice;
      ++i;
    } else if (argument == "--demo") {
      options.mode = Options::Mode::Demo;
      options.output = "zelk-demo.mp4";
      // The output operand is optional. An argument starting with '-' is left for the loop, so
      // "--demo --frame-files" keeps zelk-demo.mp4.
      if (i + 1 < argc && argv[i + 1][0] != '-') options.output = argv[++i];
    } else {
      error = "unknown option: " + argument;
      return false;
    }
  }
  // A video named on the command line is written where the user is.
  if (!options.output.empty() && options.output.front() != '/') {
    std::error_code failed;
    const auto absolute = std::filesystem::absolute(options.output, failed);
    if (!failed) options.output = absolute.lexically_normal().string();
  }
  return true;
}

// A private folder for uploads, removed when the process ends. Without one
// (the temporary folder refuses it) uploads are refused.
class StagingFolder {
 public:
  // Create is called with the prefix "zelk-upload-", the same prefix PrepareRun sweeps, so folders
  // left by killed runs are removed on a later start. If Create gives nothing, folder_ stays null
  // and Path() returns an empty string.
  StagingFolder() {
    if (auto made = zelk::TempFolder::Create("", "zelk-upload-")) folder_ = std::move(*made);
  }
  [[nodiscard]] std::string Path() const { return folder_ ? folder_->path() : std::string(); }

 private:
  // The folder lives as long as this object, which is a local of Serve or RunDesktop and so spans
  // the bridge's whole run.
  std::unique_ptr<zelk::TempFolder> folder_;
};

// The mask is set before startup and HttpBridge::Start, because threads inherit the mask of the
// thread that creates them. Every thread made after this point has both signals blocked, so only
// the sigwait below receives them.
int Serve(zelk::App& app, const std::shared_ptr<zelk::shell::EventHub>& hub, int port) {
  // Signals are taken by sigwait below, never by a worker thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  StagingFolder staging;
  app.SetStagingFolder(staging.Path());
  // The app gets its browser context before the bridge starts taking requests.
  app.startup(std::make_shared<zelk::shell::BrowserShellContext>());
  auto bridge = zelk::shell::HttpBridge::Start(
      zelk::BuildMethodTable(app), hub,
      {.port = port,
       .mode = zelk::shell::RuntimeMode::Browser,
       .maximise = nullptr,
       .stagingFolder = staging.Path(),
       .webFont = zelk::render::EmbeddedFontFile(),
       .playbackFile = [&app](const std::string& name) { return app.PlaybackFile(name); }});
  // Start returns an expected-like value. On failure the staging folder is released on return and
  // the exit status is 1.
  if (!bridge) {
    std::fprintf(stderr, "Error: %s\n", bridge.error().Text().c_str());
    return 1;
  }
  // The flush matters when standard output is a pipe: stdio then buffers fully, and a reader
  // waiting for the address would otherwise not see it.
  std::printf("zelk: serving on %s\n", (*bridge)->LoginUrl().c_str());
  std::fflush(stdout);
  int received = 0;
  // Blocks until SIGINT or SIGTERM arrives. received holds the signal number, which is logged.
  sigwait(&signals, &received);
  zelk::Log(zelk::LogLevel::Info, "Stopping (signal " + std::to_string(received) + ")");
  (*bridge)->Stop();
  return 0;
}

// The display is checked first, so no staging folder or bridge is created when no window can open.
// The bridge serves the window on a free port. Unlike Serve, the app gets its context from the
// window through hooks.startup.
int RunDesktop(zelk::App& app, const std::shared_ptr<zelk::shell::EventHub>& hub) {
  if (!zelk::shell::DisplayAvailable()) {
    std::fprintf(stderr,
                 "zelk: no display is available to open the window.\n"
                 "Run `zelk --serve` to use zelk from a web browser instead.\n");
    return 1;
  }
  StagingFolder staging;
  app.SetStagingFolder(staging.Path());
  std::shared_ptr<zelk::shell::ShellContext> context;
  auto bridge = zelk::shell::HttpBridge::Start(
      zelk::BuildMethodTable(app), hub,
      {.port = 0,
       .mode = zelk::shell::RuntimeMode::Desktop,
       .maximise = [&app] { app.MaximiseFromPage(); },
       .stagingFolder = staging.Path(),
       .webFont = zelk::render::EmbeddedFontFile(),
       .playbackFile = [&app](const std::string& name) { return app.PlaybackFile(name); }});
  if (!bridge) {
    std::fprintf(stderr, "Error: %s\n", bridge.error().Text().c_str());
    return 1;
  }
  // Each hook forwards to the app. A failed settings or menu handler is only logged, so one
  // failing command does not close the window.
  zelk::shell::WindowHooks hooks;
  hooks.startup = [&app](std::shared_ptr<zelk::shell::ShellContext> ctx) {
    app.startup(std::move(ctx));
  };
  hooks.domReady = [&app] { app.domReady(); };
  hooks.applicationSettings = [&app] {
    if (auto handled = app.HandleApplicationSettings(); !handled) {
      zelk::Log(zelk::LogLevel::Error,
                "Error handling application settings: " + handled.error().Text());
    }
  };
  hooks.projectSettings = [&app] {
    if (auto handled = app.HandleProjectSettings(); !handled) {
      zelk::Log(zelk::LogLevel::Error,
                "Error handling project settings: " + handled.error().Text());
    }
  };
  hooks.menuCommand = [&app](const std::string& command) {
    if (auto handled = app.HandleMenuCommand(command); !handled) {
      zelk::Log(zelk::LogLevel::Error,
                "Error handling menu command " + command + ": " + handled.error().Text());
    }
  };
  // The bridge is stopped only after RunWindow returns. A RunWindow error is printed, while the
  // status returned stays 0.
  auto ran = zelk::shell::RunWindow((*bridge)->LoginUrl(), hooks);
  (*bridge)->Stop();
  if (!ran) std::fprintf(stderr, "Error: %s\n", ran.error().Text().c_str());
  return 0;
}

// The environment every run starts from: the variables of .env that zelk
// reads, and the private folders of runs that were killed swept away.
void PrepareRun() {
  // Only the variables zelk itself reads come from .env. The address of the
  // model service is not among them: it would send the API key wherever a
  // file in the working folder says; it is taken from the real environment.
  const std::vector<std::string> fromDotEnv = {"SESSION_ID", "DEBUG_LOG_PROMPTS",
                                               "MORVANE_TEMP_DIR", "XDG_DATA_HOME"};
  // Only the four names listed are applied. On success, the value holds the names .env sets
  // outside that list; an empty list adds no warning.
  if (auto loaded = zelk::LoadDotEnv(".env", fromDotEnv); !loaded) {
    zelk::Log(zelk::LogLevel::Warning,
              ".env file not found or could not be loaded: " + loaded.error().Text());
  } else {
    zelk::Log(zelk::LogLevel::Info, ".env file loaded successfully");
    if (!loaded->empty()) {
      std::string names;
      // Joins the ignored names with ", ": {"A", "B"} gives "A, B".
      for (const std::string& name : *loaded) names += (names.empty() ? "" : ", ") + name;
      zelk::Log(zelk::LogLevel::Warning,
                ".env sets variables zelk does not take from it, ignored: " + names);
    }
  }

  // The private folders of runs that were killed: nobody holds them any more.
  zelk::SweepTempFolders("", {"zelk-upload-"});
  zelk::render::SweepRenderingFolders();
}

// `zelk make`, `zelk edit` and `zelk list`: -1 when the first argument names none.
int RunCommand(int argc, char** argv) {
  // -1 tells main to fall back to option parsing. Any status of 0 or more is a finished command.
  if (argc < 2) return -1;
  const std::string command = argv[1];
  if (command != "make" && command != "edit" && command != "list") return -1;
  // The words after the command. For example, zelk make "x" -o a.mp4 gives {"x", "-o", "a.mp4"}.
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  // The commands tell their own progress; the log is for --verbose.
  const bool verbose = std::find(arguments.begin(), arguments.end(), "--verbose") != arguments.end();
  // The output mode is set before PrepareRun, so the log lines of .env loading and sweeping
  // already follow it.
  zelk::SetStandardOutput(verbose ? zelk::StandardOutput::Verbose : zelk::StandardOutput::Reserved);
  PrepareRun();
  if (command == "make") return zelk::MakeFromCommandLine(arguments);
  if (command == "edit") return zelk::EditFromCommandLine(arguments);
  return zelk::ListFromCommandLine(arguments);
}

}  // namespace

// The order is fixed: commands first, then options, then help, then the shared setup and the
// chosen mode.
int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  // Commands must be tried before ParseOptions, which would reject "make", "edit" or "list" as
  // unknown options.
  if (const int status = RunCommand(argc, argv); status >= 0) {
    std::fflush(nullptr);
    return status;
  }
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    // A parse error exits with status 2 before PrepareRun, so nothing is loaded or swept.
    std::fprintf(stderr, "zelk: %s\n\n%s", error.c_str(), kUsage);
    return 2;
  }
  // --help wins over any other mode given, since main checks it before any setup and returns 0.
  if (options.mode == Options::Mode::Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  PrepareRun();

  auto hub = std::make_shared<zelk::shell::EventHub>();
  // The same hub is later passed to Serve or RunDesktop, so the container and the bridge share one
  // event hub.
  auto base = zelk::di::SetupBaseContainer(hub);
  if (!base) {
    zelk::Log(zelk::LogLevel::Error, "Failed to setup base container");
    return 1;
  }
  zelk::Log(zelk::LogLevel::Info, "Base container initialized successfully");
  zelk::App app(base);

  switch (options.mode) {
    case Options::Mode::Serve: {
      int status = Serve(app, hub, options.port);
      // Everything is saved and the staging folder is gone; end without
      // running library finalisers, which may race a worker still unwinding.
      std::fflush(nullptr);
      // _Exit flushes no stdio buffers, which is why the fflush(nullptr) above is needed for
      // output still pending.
      std::_Exit(status);
    }
    case Options::Mode::Render:
      // The render, demo, check and export functions supply the exit status themselves.
      return zelk::RenderFromCommandLine(app, options.sessionId, options.output, options.render);
    case Options::Mode::Demo:
      return zelk::RenderDemoFromCommandLine(app, options.output);
    case Options::Mode::Check:
      return zelk::CheckFromCommandLine(app, options.sessionId);
    case Options::Mode::Export:
      return zelk::ExportFromCommandLine(app, options.exportFormat, options.sessionId, options.output,
                                         options.linkMedia);
    // Only Window reaches this branch, since Help has already returned.
    default:
      return RunDesktop(app, hub);
  }
}
