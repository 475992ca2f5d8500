// zelk: turns a plain-language description into a short video.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/app_bindings.h"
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

constexpr const char* kUsage =
    "Usage: zelk [--serve [--port N]]\n"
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
    "  --help             show this help\n";

struct Options {
  enum class Mode { Window, Serve, Render, Demo, Check, Export, Help } mode = Mode::Window;
  int port = 0;
  std::string sessionId;
  std::string output;
  zelk::usecase::RenderOptions render;
  std::string exportFormat;
  bool linkMedia = false;
};

// "srt,vtt,track" (any of them, or "none").
bool ParseSubtitles(const std::string& list, zelk::domain::models::SubtitleChoice& choice) {
  choice = {};
  if (list == "none") return true;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    if (item == "srt") {
      choice.srt = true;
    } else if (item == "vtt") {
      choice.vtt = true;
    } else if (item == "track") {
      choice.track = true;
    } else {
      return false;
    }
    start = end + 1;
  }
  return true;
}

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
      long port = std::strtol(argv[++i], &end, 10);
      if (!end || *end != '\0' || port < 0 || port > 65535) {
        error = std::string("invalid port: ") + argv[i];
        return false;
      }
      options.port = static_cast<int>(port);
    } else if (argument == "--render") {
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
      const auto quality = i + 1 < argc ? zelk::render::ParseQuality(argv[i + 1]) : std::nullopt;
      if (!quality || std::string(argv[i + 1]).empty()) {
        error = "--quality needs draft, standard or high";
        return false;
      }
      options.render.quality = *quality;
      ++i;
    } else if (argument == "--subtitles") {
      zelk::domain::models::SubtitleChoice choice;
      if (i + 1 >= argc || !ParseSubtitles(argv[i + 1], choice)) {
        error = "--subtitles needs srt, vtt and/or track, separated by commas, or none";
        return false;
      }
      options.render.subtitles = choice;
      ++i;
    } else if (argument == "--demo") {
      options.mode = Options::Mode::Demo;
      options.output = "zelk-demo.mp4";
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
  StagingFolder() {
    if (auto made = zelk::TempFolder::Create("", "zelk-upload-")) folder_ = std::move(*made);
  }
  [[nodiscard]] std::string Path() const { return folder_ ? folder_->path() : std::string(); }

 private:
  std::unique_ptr<zelk::TempFolder> folder_;
};

int Serve(zelk::App& app, const std::shared_ptr<zelk::shell::EventHub>& hub, int port) {
  // Signals are taken by sigwait below, never by a worker thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  StagingFolder staging;
  app.SetStagingFolder(staging.Path());
  app.startup(std::make_shared<zelk::shell::BrowserShellContext>());
  auto bridge = zelk::shell::HttpBridge::Start(
      zelk::BuildMethodTable(app), hub,
      {.port = port,
       .mode = zelk::shell::RuntimeMode::Browser,
       .maximise = nullptr,
       .stagingFolder = staging.Path(),
       .webFont = zelk::render::EmbeddedFontFile(),
       .playbackFile = [&app](const std::string& name) { return app.PlaybackFile(name); }});
  if (!bridge) {
    std::fprintf(stderr, "Error: %s\n", bridge.error().Text().c_str());
    return 1;
  }
  std::printf("zelk: serving on %s\n", (*bridge)->LoginUrl().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  zelk::Log(zelk::LogLevel::Info, "Stopping (signal " + std::to_string(received) + ")");
  (*bridge)->Stop();
  return 0;
}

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
  auto ran = zelk::shell::RunWindow((*bridge)->LoginUrl(), hooks);
  (*bridge)->Stop();
  if (!ran) std::fprintf(stderr, "Error: %s\n", ran.error().Text().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "zelk: %s\n\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.mode == Options::Mode::Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  // Only the variables zelk itself reads come from .env. The address of the
  // model service is not among them: it would send the API key wherever a
  // file in the working folder says; it is taken from the real environment.
  const std::vector<std::string> fromDotEnv = {"SESSION_ID", "DEBUG_LOG_PROMPTS",
                                               "MORVANE_TEMP_DIR", "XDG_DATA_HOME"};
  if (auto loaded = zelk::LoadDotEnv(".env", fromDotEnv); !loaded) {
    zelk::Log(zelk::LogLevel::Warning,
              ".env file not found or could not be loaded: " + loaded.error().Text());
  } else {
    zelk::Log(zelk::LogLevel::Info, ".env file loaded successfully");
    if (!loaded->empty()) {
      std::string names;
      for (const std::string& name : *loaded) names += (names.empty() ? "" : ", ") + name;
      zelk::Log(zelk::LogLevel::Warning,
                ".env sets variables zelk does not take from it, ignored: " + names);
    }
  }

  // The private folders of runs that were killed: nobody holds them any more.
  zelk::SweepTempFolders("", {"zelk-upload-"});
  zelk::render::SweepRenderingFolders();

  auto hub = std::make_shared<zelk::shell::EventHub>();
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
      std::_Exit(status);
    }
    case Options::Mode::Render:
      return zelk::RenderFromCommandLine(app, options.sessionId, options.output, options.render);
    case Options::Mode::Demo:
      return zelk::RenderDemoFromCommandLine(app, options.output);
    case Options::Mode::Check:
      return zelk::CheckFromCommandLine(app, options.sessionId);
    case Options::Mode::Export:
      return zelk::ExportFromCommandLine(app, options.exportFormat, options.sessionId, options.output,
                                         options.linkMedia);
    default:
      return RunDesktop(app, hub);
  }
}
