#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/ports/event_sink.h"

namespace zelk {

// A time left as "M:SS".
std::string Clock(double seconds);

// A bar of `width` characters, "[####......]", filled by done/total.
std::string ProgressBar(int64_t done, int64_t total, int width);

// How `zelk make` and `zelk edit` tell what they do: for a person, one line
// per stage with a progress bar redrawn in place; for a script, one JSON
// object per line.
enum class ReportStyle { Terminal, JsonLines };

// Prints the stages of a command line job. It is also the event sink of the
// job's container, so the model's and the rendering's progress events
// ("aiProgress", "renderProgress") become stages of their own: generation,
// voicing N/M, rendering with the time left. Safe from any thread.
class CliReport final : public domain::system::IEventSink {
 public:
  CliReport(ReportStyle style, std::FILE* out) : style_(style), out_(out) {}

  // The terminal style when standard output is a terminal and no JSON was asked for.
  static ReportStyle StyleFor(bool jsonAsked);

  // One step of a stage: "done of total" (both 0 when it has no count).
  void Stage(const std::string& stage, int64_t done, int64_t total, const std::string& message);
  // The last line of a job that succeeded: the object itself for a script, its members in words
  // for a person.
  void Final(const nlohmann::ordered_json& outcome);
  // A failure: its code, the explanation the page would give and the full text.
  void Failure(const Error& error);

  void Deliver(const std::string& name, const std::string& data) override;

  // The stage a model's edit is told under: "edit" for `zelk edit`, "review"
  // for the review round after a generation.
  void SetEditStage(std::string stage) {
    std::lock_guard lock(mutex_);
    editStage_ = std::move(stage);
  }

 private:
  void line(const std::string& stage, int64_t done, int64_t total, const std::string& message,
            double remaining);
  void closeBar();

  ReportStyle style_;
  std::FILE* out_;
  std::mutex mutex_;
  std::string openStage_;  // the stage whose bar is on the terminal's last line
  std::string editStage_ = "edit";
  int64_t voicingTotal_ = 0;
  std::string lastStage_;  // the stage of the last line
  std::string lastJson_;   // the stage and count of the last JSON line, not repeated
  std::chrono::steady_clock::time_point lastFrames_{};
};

// The lines a failure prints, shared by the report and a batch's outcome:
// "code: explanation" when the error has a code, then its full text.
nlohmann::ordered_json FailureJson(const Error& error);

}  // namespace zelk
