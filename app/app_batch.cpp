/*
 * Runs a batch file of make jobs, one JSON object per line, each as a child process of this
 * executable. RunBatch reads the file, skipping blank lines and lines starting with '#', and turns
 * each line into make arguments with BatchJobArguments. A line that does not parse becomes a job
 * that fails without running. Up to options.jobs worker threads take jobs through a shared atomic
 * index. RunJob starts "make" with the batch's shared options, then the job's own, then --json,
 * and builds the outcome from the child's last JSON line that has no "stage" key. PrintOutcome
 * prints one outcome at a time under a lock, and the batch fails when any job fails.
 */
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app_make.h"
#include "app/cli_report.h"
#include "backend/base/process.h"

namespace zelk {
namespace {

// One job of the file: its line number and what became of it.
struct BatchJob {
  // The number of the line in the file, counting from 1 and counting skipped lines too.
  int line = 0;
  std::vector<std::string> arguments;
  std::string problem;  // why the line is not a job
};

// The exit status a child's Wait reports ("exit status N"); 1 for a signal.
int ExitStatusOf(const Status& waited) {
  if (waited) return kExitDone;
  const std::string& text = waited.error().Text();
  // "exit status 3" gives 3, read from the 12 characters after the last match; text without the
  // phrase gives kExitFailed.
  const size_t at = text.rfind("exit status ");
  return at == std::string::npos ? kExitFailed : std::atoi(text.c_str() + at + 12);
}

// Runs one job as a `zelk make` of its own (a crash or a stuck model takes
// only that job down) and answers its outcome line.
nlohmann::ordered_json RunJob(const BatchJob& job, const std::vector<std::string>& shared) {
  nlohmann::ordered_json outcome = {{"job", job.line}};
  // A line that is not a job starts no child and answers kExitBadUsage, with an empty code and
  // explanation.
  if (!job.problem.empty()) {
    outcome["status"] = "failed";
    outcome["exit"] = kExitBadUsage;
    outcome["failure"] = {{"code", ""}, {"explanation", ""}, {"error", job.problem}};
    return outcome;
  }
  // The job's own options come last: they win over the batch's.
  std::vector<std::string> arguments = {"make"};
  arguments.insert(arguments.end(), shared.begin(), shared.end());
  arguments.insert(arguments.end(), job.arguments.begin(), job.arguments.end());
  // --json makes the child print JSON lines, which the outcome is read from.
  arguments.push_back("--json");
  // The child's JSON lines; the last one tells how it ended.
  std::string printed;
  // Guards printed against the output callback while this thread waits.
  std::mutex printedMutex;
  auto child = ChildProcess::Start("/proc/self/exe", arguments,
                                   {.keepOutput = 16 * 1024,
                                    .environment = std::nullopt,
                                    .onStandardOutput = [&](std::string_view chunk) {
                                      std::lock_guard lock(printedMutex);
                                      printed.append(chunk);
                                    }});
  if (!child) {
    outcome["status"] = "failed";
    outcome["exit"] = kExitFailed;
    outcome["failure"] = FailureJson(child.error());
    return outcome;
  }
  (*child)->CloseInput();
  const int status = ExitStatusOf((*child)->Wait());
  nlohmann::ordered_json last;
  {
    std::lock_guard lock(printedMutex);
    size_t end = printed.size();
    // Scans the lines from the end. For printed "{\"stage\":1}\n{\"output\":\"a.mp4\"}\n", the
    // empty text after the last newline fails to parse, the line before becomes last, and the
    // stage line above it is never reached.
    while (end > 0 && last.is_null()) {
      const size_t newline = printed.rfind('\n', end - 1);
      const size_t from = newline == std::string::npos ? 0 : newline + 1;
      auto parsed = nlohmann::ordered_json::parse(printed.substr(from, end - from), nullptr, false);
      if (!parsed.is_discarded() && parsed.is_object() && !parsed.contains("stage")) last = parsed;
      end = newline == std::string::npos ? 0 : newline;
    }
  }
  outcome["status"] = status == kExitDone ? "done" : "failed";
  outcome["exit"] = status;
  if (last.is_object()) {
    // The child's keys are copied over the outcome, so a status or exit of its own replaces the
    // values set above.
    for (const auto& [name, value] : last.items()) outcome[name] = value;
  } else if (status != kExitDone) {
    // A usage error is told on standard error only.
    std::string told = (*child)->Output();
    while (!told.empty() && told.back() == '\n') told.pop_back();
    // Keeps only the first line of the child's error text, without the "zelk: " prefix.
    if (told.rfind("zelk: ", 0) == 0) told.erase(0, 6);
    outcome["failure"] = {
        {"code", ""}, {"explanation", ""}, {"error", told.substr(0, told.find('\n'))}};
  }
  return outcome;
}

void PrintOutcome(const nlohmann::ordered_json& outcome, ReportStyle style) {
  if (style == ReportStyle::JsonLines) {
    // One JSON line per job; invalid UTF-8 is replaced rather than failing the dump.
    std::printf("%s\n",
                outcome.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  } else if (outcome["status"] == "done") {
    std::printf("job %d  done    %s (%.1f s)\n", outcome["job"].get<int>(),
                outcome.value("output", "").c_str(), outcome.value("duration", 0.0));
  } else {
    const auto failure = outcome.value("failure", nlohmann::ordered_json::object());
    const std::string code = failure.value("code", "");
    const std::string explanation = failure.value("explanation", "");
    // The code and explanation are shown only when there is a code, as in "job 3  failed  CODE:
    // explanation error".
    std::printf("job %d  failed  %s%s\n", outcome["job"].get<int>(),
                code.empty() ? "" : (code + ": " + explanation + " ").c_str(),
                failure.value("error", "").c_str());
  }
  // Flushes so each outcome appears as its job finishes, not when the batch ends.
  std::fflush(stdout);
}

}  // namespace

// Puts the description first, then the files, then the options.
// {"description":"cat","fast":true,"files":["a.png"],"length":30} gives cat, a.png, --fast,
// --length, 30; a false boolean adds nothing.
bool BatchJobArguments(const std::string& line, std::vector<std::string>& arguments,
                       std::string& error) {
  const auto job = nlohmann::json::parse(line, nullptr, false);
  if (job.is_discarded() || !job.is_object()) {
    error = "not a JSON object";
    return false;
  }
  arguments.clear();
  std::vector<std::string> files;
  for (const auto& [name, value] : job.items()) {
    // Only strings and integers are accepted as text; a number with a fraction, an object or null
    // fails the line.
    const auto text = [&](const nlohmann::json& item, std::string& into) {
      if (item.is_string()) {
        into = item.get<std::string>();
      } else if (item.is_number_integer()) {
        into = std::to_string(item.get<int64_t>());
      } else {
        error = "\"" + name + "\" needs a text";
        return false;
      }
      return true;
    };
    std::string value_text;
    if (name == "description") {
      if (!text(value, value_text)) return false;
      arguments.insert(arguments.begin(), value_text);
    } else if (name == "files") {
      if (!value.is_array()) {
        error = "\"files\" needs a list of files";
        return false;
      }
      for (const auto& file : value) {
        if (!text(file, value_text)) return false;
        files.push_back(value_text);
      }
    } else if (name == "json" || name == "batch" || name == "jobs") {
      error = "\"" + name + "\" belongs to the whole batch, not to a job";
      return false;
    } else if (value.is_boolean()) {
      if (value.get<bool>()) arguments.push_back("--" + name);
    } else if (name == "voice" && (value.is_object() || value.is_array())) {
      // {"A": "voicevox:3"} or ["A=voicevox:3"].
      for (const auto& [label, voice] : value.items()) {
        if (!text(voice, value_text)) return false;
        arguments.push_back("--voice");
        // From an object each entry becomes LABEL=VOICE; from an array each item is passed as it
        // stands.
        arguments.push_back(value.is_object() ? label + "=" + value_text : value_text);
      }
    } else {
      if (!text(value, value_text)) return false;
      arguments.push_back("--" + name);
      arguments.push_back(value_text);
    }
  }
  // Checked after the loop; without a description the files could not be inserted after it.
  if (!job.contains("description")) {
    error = "a job needs its \"description\"";
    return false;
  }
  // The files follow the description.
  arguments.insert(arguments.begin() + 1, files.begin(), files.end());
  return true;
}

int RunBatch(const MakeOptions& options) {
  std::ifstream file(options.batch);
  if (!file) {
    std::fprintf(stderr, "zelk: cannot read the batch file %s\n", options.batch.c_str());
    return kExitBadUsage;
  }
  std::vector<BatchJob> jobs;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const auto start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    BatchJob job{.line = number, .arguments = {}, .problem = {}};
    std::string error;
    // A bad line is kept as a failing job rather than stopping the batch, so its line still gets
    // an outcome.
    if (!BatchJobArguments(line, job.arguments, error))
      job.problem = "line " + std::to_string(number) + ": " + error;
    jobs.push_back(std::move(job));
  }
  if (jobs.empty()) {
    std::fprintf(stderr, "zelk: the batch file %s holds no job\n", options.batch.c_str());
    return kExitBadUsage;
  }
  const ReportStyle style = CliReport::StyleFor(options.json);
  std::atomic<size_t> next{0};
  std::atomic<int> failed{0};
  std::mutex printing;
  const auto work = [&] {
    // next++ hands each index to exactly one worker; a worker stops at the first index past the
    // end.
    for (size_t index = next++; index < jobs.size(); index = next++) {
      const auto outcome = RunJob(jobs[index], options.shared);
      if (outcome["status"] != "done") ++failed;
      std::lock_guard lock(printing);
      PrintOutcome(outcome, style);
    }
  };
  std::vector<std::thread> workers;
  // Starts no more workers than there are jobs.
  const size_t count = std::min(jobs.size(), static_cast<size_t>(options.jobs));
  for (size_t i = 0; i < count; ++i) workers.emplace_back(work);
  for (auto& worker : workers) worker.join();
  // The summary line is printed only in the terminal style, not in JSON lines.
  if (style == ReportStyle::Terminal)
    std::printf("%zu jobs, %d failed\n", jobs.size(), failed.load());
  return failed > 0 ? kExitFailed : kExitDone;
}

}  // namespace zelk
