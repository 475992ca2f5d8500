/*
 * Runs the command line jobs make, edit and list without a window, driving the same App operations
 * the window uses. A Job pairs an App built over a container whose events go to a CliReport with
 * an Interruption that turns SIGINT or SIGTERM into a cancelled rendering or an immediate exit.
 * make parses and checks every option before a Job starts, then creates a project, applies the
 * settings, adds the files, generates a timeline with an optional review, checks and renders;
 * --batch is handed to RunBatch. edit finds a project by id or name, edits it by a request and
 * renders only when an output is named; both hold the project exclusively while they run. Failures
 * end as exit statuses for bad usage, not configured, failed or interrupted.
 */
#include "app/app_make.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "app/app.h"
#include "app/cli_report.h"
#include "app/pass_through.h"
#include "backend/base/log.h"
#include "backend/base/output_path.h"
#include "backend/base/paths.h"
#include "backend/base/project_hold.h"
#include "backend/base/text.h"
#include "backend/di/setup.h"
#include "backend/domain/services/model_settings.h"
#include "backend/domain/services/project_name.h"
#include "backend/domain/services/project_settings_rules.h"
#include "backend/render/ffmpeg_path.h"
#include "backend/render/render_quality.h"
#include "backend/usecase/project_creation.h"
#include "shell/shell_context.h"

namespace zelk {

using namespace domain::models;

// The choice is reset first; "none" leaves everything off, and otherwise each comma-separated item
// must be srt, vtt or track, as "srt,track" turns on srt and track but not vtt. An empty list or
// an empty item, as in "srt,", fails.
bool ParseSubtitles(const std::string& list, SubtitleChoice& choice) {
  choice = {};
  if (list == "none") return true;
  size_t start = 0;
  // Looping while start is at most the size lets the item after the last comma be read, even when
  // it is empty.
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
    // Steps past the comma; after the last item start becomes size plus one and the loop ends.
    start = end + 1;
  }
  return true;
}

namespace {

// The shapes a video usually takes, at the sizes the settings offer for them.
struct Format {
  const char* name;
  int64_t width;
  int64_t height;
};
// Each named ratio maps to one fixed pixel size.
constexpr Format kFormats[] = {
    {"16:9", 1920, 1080}, {"9:16", 1080, 1920}, {"1:1", 1080, 1080}, {"4:5", 1080, 1350}};

// A named ratio wins; otherwise the text must be WxH with a lowercase x. For 1280x720 the first
// number stops exactly at the x, the second at the end, and both are positive. "x720" parses a
// width of 0 and "1280x" leaves nothing after the x, so both fail. width and height are written
// even when parsing fails.
bool ParseFormat(const std::string& text, int64_t& width, int64_t& height) {
  for (const Format& format : kFormats) {
    if (text == format.name) {
      width = format.width;
      height = format.height;
      return true;
    }
  }
  // WxH, as 1280x720.
  const size_t cross = text.find('x');
  if (cross == std::string::npos) return false;
  char* end = nullptr;
  width = std::strtoll(text.c_str(), &end, 10);
  if (end != text.c_str() + cross) return false;
  height = std::strtoll(text.c_str() + cross + 1, &end, 10);
  return *end == '\0' && cross + 1 < text.size() && width > 0 && height > 0;
}

// LABEL=voicevox:N, LABEL=speechServer:NAME or LABEL=builtin:NAME.
bool ParseVoice(const std::string& text, std::map<std::string, VoiceSettings>& voices) {
  const size_t equals = text.find('=');
  const size_t colon = text.find(':', equals == std::string::npos ? 0 : equals);
  if (equals == std::string::npos || equals == 0 || colon == std::string::npos) return false;
  const std::string label = text.substr(0, equals);
  const std::string engine = text.substr(equals + 1, colon - equals - 1);
  const std::string voice = text.substr(colon + 1);
  if (voice.empty()) return false;
  VoiceSettings settings;
  if (engine == kEngineVoicevox) {
    char* end = nullptr;
    settings.styleId = std::strtoll(voice.c_str(), &end, 10);
    if (*end != '\0') return false;
  } else if (engine == kEngineSpeechServer || engine == kEngineBuiltin) {
    settings.engine = engine;
    settings.voice = voice;
  } else {
    return false;
  }
  voices[label] = settings;
  return true;
}

// A whole number from an option's value.
bool ParseCount(const std::string& text, int64_t& value) {
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0';
}

// Empty and absolute paths come back unchanged; a relative one is resolved against the working
// directory and normalised, so ../out.mp4 from /home/u/work gives /home/u/out.mp4, and on error
// the path is returned as given.
std::string Absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::error_code failed;
  const auto absolute = std::filesystem::absolute(path, failed);
  return failed ? path : absolute.lexically_normal().string();
}

// An error while checking counts as not existing.
bool ExistingFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// A project named after its description: the first line, at most 60
// characters, cut at a word when one ends near there.
std::string NameFromDescription(const std::string& description) {
  std::string line(TrimSpace(description.substr(0, description.find('\n'))));
  auto characters = DecodeUtf8(line);
  if (!characters) return "zelk video";
  constexpr size_t kMost = 60;
  if (characters->size() > kMost) {
    std::u32string cut = characters->substr(0, kMost);
    const size_t space = cut.rfind(U' ');
    if (space != std::u32string::npos && space > kMost / 2) cut = cut.substr(0, space);
    characters = cut + U"…";
  }
  return characters->empty() ? "zelk video" : EncodeUtf8(*characters);
}

// A file name from a project name: the characters a file name cannot hold
// (or that a shell would trip over) become "-".
std::string FileNameFor(const std::string& name) {
  std::string file;
  for (char c : name) {
    // Bytes from 0x80 up are kept, since the cast makes them large, so UTF-8 names survive; only
    // control characters below 0x20 and the listed signs are replaced.
    const bool unsafe = c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == '"' ||
                        c == '\'' || c == '*' || c == '?' || c == ':' || c == '<' || c == '>' ||
                        c == '|' || c == '`' || c == '$';
    file += unsafe ? '-' : c;
  }
  while (!file.empty() && (file.front() == '.' || file.front() == '-' || file.front() == ' '))
    file.erase(file.begin());
  if (file.empty()) file = "zelk-video";
  return file + ".mp4";
}

// These codes say a key, model setting or program is missing, rather than that the work itself
// failed.
bool IsNotConfigured(std::string_view code) {
  return code == codes::ModelNoApiKey.name || code == codes::ModelAddressMissing.name ||
         code == codes::ModelNameMissing.name || code == codes::FfmpegMissing.name ||
         code == codes::FfmpegNotFfmpeg.name || code == codes::FfprobeMissing.name ||
         code == codes::ProgramNotFound.name;
}

// The exit status of a failed job: not configured, or failed.
int StatusOf(const Error& error) {
  return IsNotConfigured(error.Code()) ? kExitNotConfigured : kExitFailed;
}

// 1234 milliseconds reads 1.2 s.
std::string Seconds(int64_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000);
  return text;
}

// Ctrl+C (or SIGTERM) during a job: a rendering is cancelled, so that FFmpeg
// stops and no half video is left; at any other stage the process ends at
// once (each document is saved whole, so the project keeps what was done).
// The handler only writes the signal to a pipe, which a thread of its own
// reads: masks cannot be relied on here, as libraries start threads of their
// own when they are loaded.
class Interruption {
 public:
  // `cancelRendering` answers whether a rendering was running (and is now cancelled).
  explicit Interruption(std::function<bool()> cancelRendering)
      : cancelRendering_(std::move(cancelRendering)) {
    // O_CLOEXEC keeps the pipe out of child processes such as FFmpeg. If the pipe cannot be made,
    // no handler is installed, no watcher starts and the signals keep their default action.
    if (::pipe2(Pipe(), O_CLOEXEC) != 0) return;
    struct sigaction action {};
    // The captureless lambda converts to a plain handler, and it does nothing but write, which a
    // signal handler may do. SIGINT and SIGTERM are nonzero as a char, leaving 0 free as the stop
    // byte.
    action.sa_handler = [](int signal) {
      const char number = static_cast<char>(signal);
      (void)!::write(Pipe()[1], &number, 1);
    };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // Each byte read is one signal; a zero byte or a failed read ends the loop. While a rendering
    // runs it is cancelled and the watcher waits for the next signal; otherwise the process ends
    // on the spot.
    watcher_ = std::thread([this] {
      char number = 0;
      while (::read(Pipe()[0], &number, 1) == 1 && number != 0) {
        interrupted_ = true;
        if (cancelRendering_()) continue;
        std::fprintf(stderr, "\nzelk: interrupted\n");
        // _Exit runs no destructors, so this thread is never joined. 130 is 128 plus SIGINT's
        // number, as shells report an interrupted program.
        std::_Exit(kExitInterrupted);
      }
    });
  }
  // The zero byte wakes the watcher so that the join cannot wait forever.
  ~Interruption() {
    if (!watcher_.joinable()) return;
    const char stop = 0;
    (void)!::write(Pipe()[1], &stop, 1);
    watcher_.join();
  }
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

  [[nodiscard]] bool Interrupted() const { return interrupted_; }
  static constexpr int kExitInterrupted = 130;

 private:
  // One pipe for the process: a signal handler reaches nothing else.
  static int* Pipe() {
    static int ends[2] = {-1, -1};
    return ends;
  }

  std::function<bool()> cancelRendering_;
  // Atomic because the watcher thread sets it while the job's own thread reads it in Failed.
  std::atomic<bool> interrupted_{false};
  std::thread watcher_;
};

// One command line job: a container whose events go to the report, and the
// application object over it, as the window would have.
class Job {
 public:
  // The callback answers false when nothing is rendering, letting the watcher end the process;
  // otherwise it cancels the rendering and answers true, so the job fails and exits as
  // interrupted.
  explicit Job(ReportStyle style)
      : interruption_([this] {
          if (app_.GetActivity().rendering == 0) return false;
          (void)app_.CancelRendering();
          return true;
        }),
        report_(std::make_shared<CliReport>(style, stdout)),
        app_(di::SetupBaseContainer(report_)) {}

  CliReport& Report() { return *report_; }
  App& Application() { return app_; }

  // The folders and settings, as at the window's start.
  Status Start() {
    // Each job calls this before any other Job method.
    app_.startup(std::make_shared<shell::BrowserShellContext>());
    return app_.InitializeApplication();
  }

  // A model to ask and FFmpeg to render with, or the reason why not, before
  // anything is made.
  Status CheckConfigured(bool rendering) {
    auto settings = ZELK_TRY(CallPassThrough(app_, kGetAppSettings));
    // An API key is required unless the settings point to an OpenAI-compatible model; FFmpeg is
    // looked for only when the job will render, and its failure is returned as is, so StatusOf
    // judges its code.
    if (!domain::services::UsesOpenAICompatible(settings.claude) && settings.claude.apiKey.empty())
      return Fail(codes::ModelNoApiKey, "no Claude API key is set in the application settings");
    if (!rendering) return Ok();
    auto repository =
        ZELK_TRY(app_.AppScope()->Resolve<domain::repository::AppSettingsRepository>());
    ZELK_TRY(render::GetFFmpegPath(*repository));
    return Ok();
  }

  // Another zelk working on the same project (a command line job, or a
  // window's long job) makes this one refuse it, and the window refuses its
  // jobs while this one runs: the hold goes with the process.
  Status HoldProject(const std::string& folder, const char* activity) {
    // The hold lives in hold_ for the Job's lifetime.
    hold_ = ZELK_TRY(zelk::HoldProject(folder, HoldKind::Exclusive, activity));
    return Ok();
  }

  // The timeline's checks, told as a stage; answers the counts by severity.
  nlohmann::ordered_json Check() {
    // A timeline that cannot be checked gives zero counts and the job goes on to render. Counting
    // two E1 errors and one hint gives 2 errors, 0 warnings, 1 hint and ": E1" after the counts;
    // hints are counted but not named.
    report_->Stage("checks", 0, 0, "checking the timeline");
    nlohmann::ordered_json counts = {{"error", 0}, {"warning", 0}, {"hint", 0}};
    auto checked = app_.CheckTimeline();
    if (!checked) {
      report_->Stage("checks", 0, 0, "could not be checked: " + checked.error().Text());
      return counts;
    }
    std::string named;  // the codes of the errors and warnings, once each
    for (const auto& problem : checked->problems) {
      counts[problem.severity] = counts.value(problem.severity, 0) + 1;
      if (problem.severity != "hint" && named.find(problem.code) == std::string::npos)
        named += (named.empty() ? ": " : ", ") + problem.code;
    }
    report_->Stage("checks", 0, 0,
                   std::to_string(counts["error"].get<int>()) + " errors, " +
                       std::to_string(counts["warning"].get<int>()) + " warnings, " +
                       std::to_string(counts["hint"].get<int>()) + " hints" + named +
                       " (zelk --check " + app_.CurrentSession().sessionData->uuid +
                       " lists them)");
    return counts;
  }

  Status Render(const std::string& output) {
    // The stage names the output before rendering starts; a Ctrl+C from here on cancels the
    // rendering instead of ending the process.
    report_->Stage("rendering", 0, 0, output);
    return app_.RenderVideo(output);
  }

  // The last line: where the project and the video are, how long the video
  // is, the problems left and the tokens the requests used.
  void Finish(const std::string& output, const nlohmann::ordered_json& problems,
              const TokenUsage& tokens) {
    // Without a session the id is empty, so the summary stays default and the folder empty; an
    // edit without -o gives a null output.
    const auto session = app_.CurrentSession();
    const std::string id = session.sessionData ? session.sessionData->uuid : "";
    usecase::ProjectSummary summary;
    if (auto projects = app_.ListProjects()) {
      for (const auto& project : *projects)
        if (project.id == id) summary = project;
    }
    std::string folder;
    if (auto library = app_.AppScope()->Resolve<usecase::ProjectLibrary>()) {
      folder = (*library)->ProjectFolder(id).value_or("");
    }
    nlohmann::ordered_json outcome = {
        {"project", id},
        {"name", summary.name},
        {"folder", folder},
        {"output", output.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(output)},
        {"duration", static_cast<double>(summary.durationMs) / 1000},
        {"problems", problems},
        {"tokens", {{"input", tokens.input}, {"output", tokens.output}}}};
    report_->Final(outcome);
  }

  // Tells the failure and answers the exit status it stands for.
  int Failed(const Error& error) {
    report_->Failure(error);
    // An interrupted job exits with 130 whatever error the interruption caused.
    return interruption_.Interrupted() ? Interruption::kExitInterrupted : StatusOf(error);
  }

 private:
  // First: the signals are blocked before any other thread starts.
  Interruption interruption_;
  // Members are built in declaration order, so report_ exists before app_, which is built from it.
  std::shared_ptr<CliReport> report_;
  App app_;
  std::unique_ptr<ProjectHold> hold_;
};

// What a generation or an edit could not do, told under its stage.
void TellCompletion(CliReport& report, const domain::services::CompletionReport& completion) {
  // With voicing disabled only that is told; otherwise a shortfall, say 3 of 5 lines voiced, is
  // told with the voicing error. A timing error is told on its own.
  if (completion.voicingDisabled) {
    report.Stage("voicing", 0, 0, "no speech engine is set: the speech lines are not voiced");
  } else if (completion.voiced < completion.speechLines) {
    report.Stage("voicing", completion.voiced, completion.speechLines,
                 "not all voiced: " + completion.voicingError);
  }
  if (!completion.adjustmentError.empty())
    report.Stage("timing", 0, 0, "not fitted to the voices: " + completion.adjustmentError);
}

// The project of the data folder with that id, else the one with that name.
Result<usecase::ProjectSummary> FindProject(App& app, const std::string& wanted) {
  auto projects = ZELK_TRY(app.ListProjects());
  std::vector<usecase::ProjectSummary> named;
  for (const auto& project : projects) {
    if (project.id == wanted) return project;
    if (project.name == wanted) named.push_back(project);
  }
  if (named.size() == 1) return named.front();
  if (named.empty())
    return Fail(codes::ProjectNotFound, "no project has the id or name " + wanted,
                {{"id", wanted}});
  std::string ids;
  for (const auto& project : named) ids += " " + project.id;
  return Fail("more than one project is named " + wanted + "; name it by its id:" + ids);
}

// Zero sizes and rates and an empty quality keep the project's values; render settings are made
// from defaults only when an option touches them, and voices merge by label, replacing any with
// the same label.
void ApplySettings(const MakeOptions& options, ProjectSettingData& settings) {
  if (options.width > 0) settings.video.width = options.width;
  if (options.height > 0) settings.video.height = options.height;
  if (options.fps > 0) settings.video.fps = options.fps;
  if (!options.quality.empty() || options.subtitles) {
    RenderSettings render = settings.render.value_or(RenderSettings{});
    if (!options.quality.empty()) render.quality = options.quality;
    if (options.subtitles) render.subtitles = options.subtitles;
    settings.render = render;
  }
  for (const auto& [label, voice] : options.voices) settings.voices[label] = voice;
}

// The output a job writes to: as named, else after the project in the working
// folder. A file already there is replaced only when asked.
Result<std::string> OutputFor(const std::string& named, const std::string& projectName,
                              bool overwrite) {
  // Relative names, including the one made from the project name, resolve against the working
  // directory; an existing file is refused unless overwriting is allowed, before the output path's
  // own checks.
  const std::string output = Absolute(named.empty() ? FileNameFor(projectName) : named);
  if (!overwrite && ExistingFile(output))
    return Fail(output + " already exists; --overwrite replaces it");
  ZELK_TRY(CheckOutputPath(output));
  return output;
}

// The error line comes first, then the usage, both on stderr.
int BadUsage(const std::string& error, const char* usage) {
  std::fprintf(stderr, "zelk: %s\n%s", error.c_str(), usage);
  return kExitBadUsage;
}

constexpr const char* kMakeUsage =
    "Usage: zelk make \"DESCRIPTION\" [FILE...] [-o OUT.mp4] [options]  (zelk --help tells them)\n"
    "       zelk make --batch JOBS.jsonl [--jobs N]\n";
constexpr const char* kEditUsage =
    "Usage: zelk edit PROJECT \"REQUEST\" [-o OUT.mp4] [--overwrite] [--json]\n";
constexpr const char* kListUsage = "Usage: zelk list [--json]\n";

}  // namespace

// start keeps the index of the option so that the option and its value can be copied whole into
// options.shared. --batch, --jobs and positional arguments skip that copy. A lone "--" is dropped
// and does not stop option parsing, while a lone "-" counts as positional.
bool ParseMakeOptions(const std::vector<std::string>& arguments, MakeOptions& options,
                      std::string& error) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const size_t start = i;
    const std::string& argument = arguments[i];
    // The value of an option that takes one.
    const auto value = [&](std::string& into) {
      // A missing value fails here; otherwise i is advanced past the value so the loop does not
      // read it as an argument.
      if (i + 1 >= arguments.size()) {
        error = argument + " needs a value";
        return false;
      }
      into = arguments[++i];
      return true;
    };
    std::string text;
    if (argument == "-o" || argument == "--output") {
      if (!value(options.output)) return false;
    } else if (argument == "--overwrite") {
      options.overwrite = true;
    } else if (argument == "--format") {
      if (!value(text)) return false;
      if (!ParseFormat(text, options.width, options.height)) {
        error = "--format needs 16:9, 9:16, 1:1, 4:5 or a size such as 1280x720, not " + text;
        return false;
      }
    } else if (argument == "--fps") {
      if (!value(text)) return false;
      if (!ParseCount(text, options.fps) || options.fps <= 0) {
        error = "--fps needs a whole number of frames a second, not " + text;
        return false;
      }
    } else if (argument == "--quality") {
      if (!value(options.quality)) return false;
      if (options.quality.empty() || !render::ParseQuality(options.quality)) {
        error = "--quality needs draft, standard or high, not " + options.quality;
        return false;
      }
    } else if (argument == "--subtitles") {
      SubtitleChoice choice;
      if (!value(text)) return false;
      if (!ParseSubtitles(text, choice)) {
        error = "--subtitles needs srt, vtt and/or track, separated by commas, or none";
        return false;
      }
      // A later --subtitles replaces an earlier one.
      options.subtitles = choice;
    } else if (argument == "--voice") {
      if (!value(text)) return false;
      if (!ParseVoice(text, options.voices)) {
        error =
            "--voice needs LABEL=voicevox:STYLE, LABEL=speechServer:VOICE or "
            "LABEL=builtin:VOICE, not " +
            text;
        return false;
      }
    } else if (argument == "--project") {
      if (!value(options.project)) return false;
    } else if (argument == "--no-review") {
      options.noReview = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "--batch") {
      if (!value(options.batch)) return false;
      continue;
    } else if (argument == "--jobs") {
      int64_t jobs = 0;
      if (!value(text)) return false;
      if (!ParseCount(text, jobs) || jobs < 1 || jobs > 64) {
        error = "--jobs needs a number from 1 to 64, not " + text;
        return false;
      }
      options.jobs = static_cast<int>(jobs);
      continue;
    } else if (argument.size() > 1 && argument.front() == '-' && argument != "--") {
      error = "unknown option: " + argument;
      return false;
    } else if (argument != "--") {
      positional.push_back(argument);
      continue;
    }
    // As given (with its value), for the jobs of a batch; --json is the batch's own.
    if (argument != "--json" && argument != "--")
      options.shared.insert(options.shared.end(), arguments.begin() + static_cast<long>(start),
                            arguments.begin() + static_cast<long>(i) + 1);
  }
  // A batch returns before the description and settings checks below.
  if (!options.batch.empty()) {
    if (!positional.empty()) {
      error = "--batch takes its jobs from the file, not from the command line";
      return false;
    }
    return true;
  }
  if (positional.empty() || TrimSpace(positional.front()).empty()) {
    error = "zelk make needs a description of the video";
    return false;
  }
  // The first positional is the description, every other one a file to add.
  options.description = positional.front();
  options.files.assign(positional.begin() + 1, positional.end());
  // Settings the project could not take are refused before anything is made.
  ProjectSettingData settings{.video = usecase::kNewProjectVideo};
  // The options go over the settings a new project starts with and are judged by the same rules,
  // so a size the project would refuse ends the command before any project exists.
  ApplySettings(options, settings);
  if (auto checked = domain::services::CheckProjectSettings(settings); !checked) {
    error = checked.error().Text();
    return false;
  }
  if (!options.project.empty()) {
    if (auto name = domain::services::CheckProjectName(options.project); !name) {
      error = name.error().Text();
      return false;
    }
  }
  return true;
}

// Everything the command line can get wrong is caught before the Job starts and ends with
// kExitBadUsage; later failures go through Job::Failed.
int MakeFromCommandLine(const std::vector<std::string>& arguments) {
  MakeOptions options;
  std::string error;
  if (!ParseMakeOptions(arguments, options, error)) return BadUsage(error, kMakeUsage);
  if (!options.batch.empty()) return RunBatch(options);

  // What a hurried user gets wrong is told before anything is made.
  for (auto& file : options.files) {
    // Files are made absolute up front; a directory reads as not a file, a missing path as no such
    // file.
    file = Absolute(file);
    std::error_code failed;
    if (!std::filesystem::is_regular_file(file, failed))
      return BadUsage((ExistingFile(file) ? "not a file: " : "no such file: ") + file, kMakeUsage);
  }
  const std::string name =
      options.project.empty() ? NameFromDescription(options.description) : options.project;
  // The output is fixed from the project name before the project exists, so a clash with an
  // existing file stops the command early.
  auto output = OutputFor(options.output, name, options.overwrite);
  if (!output) {
    std::fprintf(stderr, "zelk: %s\n", output.error().Text().c_str());
    return kExitBadUsage;
  }

  Job job(CliReport::StyleFor(options.json));
  if (auto started = job.Start(); !started) return job.Failed(started.error());
  // Checking the model and FFmpeg before CreateProject leaves no empty project behind when either
  // is missing.
  if (auto configured = job.CheckConfigured(true); !configured)
    return job.Failed(configured.error());
  App& app = job.Application();
  CliReport& report = job.Report();

  if (auto created = app.CreateProject(name); !created) return job.Failed(created.error());
  // The new project's id is read from the current session.
  const std::string id = app.CurrentSession().sessionData->uuid;
  report.Stage("project", 0, 0, name + " (" + id + ")");
  // Without the library or its folder the job goes on without a hold.
  if (auto library = app.AppScope()->Resolve<usecase::ProjectLibrary>()) {
    if (auto folder = (*library)->ProjectFolder(id))
      if (auto held = job.HoldProject(*folder, "ai"); !held) return job.Failed(held.error());
  }
  // The chosen settings are written before any file is added or anything is generated.
  auto settings = CallPassThrough(app, kGetProjectSetting);
  if (!settings) return job.Failed(settings.error());
  if (!settings->has_value()) return job.Failed(Error("the new project has no settings"));
  ApplySettings(options, **settings);
  if (auto stored = CallPassThrough(app, kUpdateProjectSetting, **settings); !stored)
    return job.Failed(stored.error());

  if (!options.files.empty()) {
    // The import stage is told as 0 of N, then N of N.
    report.Stage("import", 0, static_cast<int64_t>(options.files.size()), "adding the files");
    auto added = app.AddResources(options.files);
    if (!added) return job.Failed(added.error());
    report.Stage("import", static_cast<int64_t>(options.files.size()),
                 static_cast<int64_t>(options.files.size()), "added");
  }

  report.SetEditStage("review");
  auto generated = app.GenerateTimelineWithReview(
      options.description, options.noReview ? App::Review::Skip : App::Review::AsSettingsSay);
  if (!generated) return job.Failed(generated.error());
  TellCompletion(report, generated->report);
  TokenUsage tokens = generated->report.used;
  // A failed review is told as a stage and does not fail the job.
  if (generated->review) {
    report.Stage("review", 0, 0,
                 std::to_string(generated->reviewedErrors) + " errors shown to the model, " +
                     std::to_string(generated->review->problems.size()) + " problems left");
  } else if (!generated->reviewError.empty()) {
    report.Stage("review", 0, 0, "the review failed: " + generated->reviewError);
  }

  // The check counts go into the last line; problems do not stop the rendering.
  const auto problems = job.Check();
  if (auto rendered = job.Render(*output); !rendered) return job.Failed(rendered.error());
  job.Finish(*output, problems, tokens);
  return kExitDone;
}

// Its own small parser: --verbose is accepted and ignored here, and exactly two positionals, a
// project and a non-blank request, are required.
int EditFromCommandLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> positional;
  std::string output;
  bool overwrite = false, json = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-o" || argument == "--output") {
      if (i + 1 >= arguments.size()) return BadUsage(argument + " needs a file", kEditUsage);
      output = arguments[++i];
    } else if (argument == "--overwrite") {
      overwrite = true;
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--verbose") {
      // Taken before the job starts (main.cpp).
    } else if (argument.size() > 1 && argument.front() == '-') {
      return BadUsage("unknown option: " + argument, kEditUsage);
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 2 || TrimSpace(positional[1]).empty())
    return BadUsage("zelk edit needs a project (its id or name) and a request", kEditUsage);

  Job job(CliReport::StyleFor(json));
  if (auto started = job.Start(); !started) return job.Failed(started.error());
  App& app = job.Application();
  auto project = FindProject(app, positional[0]);
  // An unknown or ambiguous project is told through the report and ends as bad usage.
  if (!project) {
    job.Report().Failure(project.error());
    return kExitBadUsage;
  }
  std::string target;
  // Rendering happens only when an output is named; without one the configuration check skips
  // FFmpeg.
  if (!output.empty()) {
    auto checked = OutputFor(output, project->name, overwrite);
    if (!checked) {
      std::fprintf(stderr, "zelk: %s\n", checked.error().Text().c_str());
      return kExitBadUsage;
    }
    target = *checked;
  }
  if (auto configured = job.CheckConfigured(!target.empty()); !configured)
    return job.Failed(configured.error());
  if (auto library = app.AppScope()->Resolve<usecase::ProjectLibrary>()) {
    if (auto folder = (*library)->ProjectFolder(project->id))
      if (auto held = job.HoldProject(*folder, "ai"); !held) return job.Failed(held.error());
  }
  // The project is opened only after the hold is taken.
  if (auto opened = app.OpenProject(project->id); !opened) return job.Failed(opened.error());
  job.Report().Stage("project", 0, 0, project->name + " (" + project->id + ")");
  auto edited = app.EditTimeline(positional[1]);
  if (!edited) return job.Failed(edited.error());
  TellCompletion(job.Report(), edited->report);
  const auto problems = job.Check();
  if (!target.empty()) {
    if (auto rendered = job.Render(target); !rendered) return job.Failed(rendered.error());
  }
  job.Finish(target, problems, edited->report.used);
  return kExitDone;
}

// Any argument other than --json is bad usage; the report style is JSON lines either way, while
// the listing itself is a table unless --json is given.
int ListFromCommandLine(const std::vector<std::string>& arguments) {
  bool json = false;
  for (const auto& argument : arguments) {
    if (argument == "--json") {
      json = true;
    } else {
      return BadUsage("unknown option: " + argument, kListUsage);
    }
  }
  Job job(ReportStyle::JsonLines);
  if (auto started = job.Start(); !started) return job.Failed(started.error());
  auto projects = job.Application().ListProjects();
  if (!projects) return job.Failed(projects.error());
  if (!json) std::printf("%-36s  %-40s  %9s  %s\n", "ID", "NAME", "LENGTH", "LAST CHANGE");
  for (const auto& project : *projects) {
    if (json) {
      nlohmann::ordered_json line = {{"id", project.id},
                                     {"name", project.name},
                                     {"duration", static_cast<double>(project.durationMs) / 1000},
                                     {"changedAt", project.changedAt},
                                     {"width", project.width},
                                     {"height", project.height},
                                     {"problem", project.problem}};
      // Invalid UTF-8 in a name is replaced while dumping rather than throwing.
      std::printf("%s\n",
                  line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
      // "2024-05-01T10:20:30.123+09:00" reads 2024-05-01 10:20:30.
      std::string changed = project.changedAt.substr(0, 19);
      // Shorter timestamps are printed as far as they go.
      if (changed.size() > 10) changed[10] = ' ';
      std::printf("%-36s  %-40s  %9s  %s\n", project.id.c_str(), project.name.c_str(),
                  Seconds(project.durationMs).c_str(), changed.c_str());
    }
  }
  return kExitDone;
}

}  // namespace zelk
