/*
 * Turns a command line job's progress into output for a person or for a script. The job calls
 * Stage, Final and Failure, and the event container calls Deliver. Each of these takes mutex_ and
 * then writes through line and closeBar, which rely on that lock being held. In the terminal style
 * an unfinished bar is redrawn in place and ended with a newline before another stage, the outcome
 * or a failure prints. Deliver turns model and rendering events into the stages generation, the
 * edit stage, voicing, timing and rendering.
 */
#include "app/cli_report.h"

#include <unistd.h>

#include <cmath>

#include "app/error_explanations.h"

namespace zelk {

// Rounds to the nearest second before splitting, so 125.6 becomes 126 and prints as 2:06; minutes
// are not folded into hours.
std::string Clock(double seconds) {
  const auto total = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

// done is capped at total and the product truncated: 5 of 20 at width 24 fills 6 cells and leaves
// 18 dots, and a total of 0 or less draws an empty bar.
std::string ProgressBar(int64_t done, int64_t total, int width) {
  const int filled =
      total > 0 ? static_cast<int>(static_cast<double>(std::min(done, total)) / total * width) : 0;
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(width - filled), '.') + "]";
}

namespace {

int64_t Member(const nlohmann::json& payload, const char* name) {
  return payload.contains(name) && payload[name].is_number() ? payload[name].get<int64_t>() : 0;
}

}  // namespace

// isatty answers 1 only for a terminal, so output sent to a pipe or a file gets JSON lines even
// when none was asked for.
ReportStyle CliReport::StyleFor(bool jsonAsked) {
  return jsonAsked || ::isatty(STDOUT_FILENO) != 1 ? ReportStyle::JsonLines : ReportStyle::Terminal;
}

nlohmann::ordered_json FailureJson(const Error& error) {
  const std::string code(error.Code());
  nlohmann::ordered_json failure = {{"code", code},
                                    {"explanation", ExplainInEnglish(code, error.Values())},
                                    {"error", error.Text()}};
  return failure;
}

void CliReport::Stage(const std::string& stage, int64_t done, int64_t total,
                      const std::string& message) {
  std::lock_guard lock(mutex_);
  line(stage, done, total, message, 0);
}

// Runs under mutex_, which every caller holds. lastStage_ is set even when the line turns out to
// be a duplicate, because Deliver reads it to route later events.
void CliReport::line(const std::string& stage, int64_t done, int64_t total,
                     const std::string& message, double remaining) {
  lastStage_ = stage;
  if (style_ == ReportStyle::JsonLines) {
    // The same step told twice (a bar's event repeated) is one line.
    const std::string key =
        stage + "/" + std::to_string(done) + "/" + std::to_string(total) + "/" + message;
    // For example, voicing 3 of 10 with message speech lines gives the key voicing/3/10/speech
    // lines, and an identical next event prints nothing.
    if (key == lastJson_) return;
    lastJson_ = key;
    nlohmann::ordered_json object = {
        {"stage", stage}, {"done", done}, {"total", total}, {"message", message}};
    std::fprintf(out_, "%s\n",
                 object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    std::fflush(out_);
    return;
  }
  // A stage with a count is one line redrawn in place until the next stage.
  if (!openStage_.empty() && openStage_ != stage) closeBar();
  char head[64];
  // Pads the stage to ten columns so that bars line up. The leading carriage return makes each
  // redraw overwrite the line it replaces.
  std::snprintf(head, sizeof head, "%-10s", stage.c_str());
  std::string text = std::string("\r") + head;
  if (total > 0) {
    text += " " + ProgressBar(done, total, 24) + " " + std::to_string(done) + "/" + std::to_string(total);
  }
  if (!message.empty()) text += "  " + message;
  if (remaining > 0) text += "  " + Clock(remaining) + " left";
  text += "\x1b[K";  // clears what a longer line before left
  std::fputs(text.c_str(), out_);
  // A bar short of its total stays open without a newline so the next step overwrites it. A
  // finished count, or a stage with no count, ends the line.
  if (total > 0 && done < total) {
    openStage_ = stage;
  } else {
    std::fputs("\n", out_);
    openStage_.clear();
  }
  std::fflush(out_);
}

void CliReport::closeBar() {
  if (openStage_.empty()) return;
  std::fputs("\n", out_);
  openStage_.clear();
}

void CliReport::Final(const nlohmann::ordered_json& outcome) {
  std::lock_guard lock(mutex_);
  closeBar();
  if (style_ == ReportStyle::JsonLines) {
    std::fprintf(out_, "%s\n",
                 outcome.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  } else {
    // Members print in the outcome's order, as name then value. Null members are left out, strings
    // are shown without quotes and other values as their JSON.
    for (const auto& [name, value] : outcome.items()) {
      if (value.is_null()) continue;
      std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      if (name == "duration") text += " s";
      if (name == "problems" || name == "tokens") {
        // {"error": 0, "warning": 1} reads "0 error, 1 warning".
        text.clear();
        for (const auto& [kind, count] : value.items())
          text += (text.empty() ? "" : ", ") + count.dump() + " " + kind;
      }
      std::fprintf(out_, "%-10s %s\n", name.c_str(), text.c_str());
    }
  }
  std::fflush(out_);
}

void CliReport::Failure(const Error& error) {
  std::lock_guard lock(mutex_);
  closeBar();
  const auto failure = FailureJson(error);
  // The JSON object goes to the report's output only in that style. In both styles standard error
  // gets the code with its explanation, but only when the error has a code, and then the full
  // text.
  if (style_ == ReportStyle::JsonLines) {
    std::fprintf(out_, "%s\n",
                 nlohmann::ordered_json{{"failure", failure}}
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                     .c_str());
    std::fflush(out_);
  }
  // A person reads the failure on standard error, whatever the style.
  const std::string code = failure["code"];
  const std::string explanation = failure["explanation"];
  if (!code.empty())
    std::fprintf(stderr, "zelk: error %s: %s\n", code.c_str(), explanation.c_str());
  std::fprintf(stderr, "zelk: %s\n", error.Text().c_str());
}

void CliReport::Deliver(const std::string& name, const std::string& data) {
  // data must be a JSON array whose first element is the payload. Parsing without exceptions turns
  // bad text into a discarded value, which the next check drops.
  if (name != "aiProgress" && name != "renderProgress") return;
  const auto parsed = nlohmann::json::parse(data, nullptr, false);
  if (!parsed.is_array() || parsed.empty() || !parsed[0].is_object()) return;
  const auto& payload = parsed[0];
  const std::string stage = payload.value("stage", "");
  const int64_t done = Member(payload, "done");
  const int64_t total = Member(payload, "total");
  std::lock_guard lock(mutex_);
  if (name == "aiProgress") {
    const int64_t attempt = Member(payload, "attempt");
    const std::string tried = attempt > 1 ? "attempt " + std::to_string(attempt) : "";
    // The re-timing after voicing asks the model too: part of the timing stage.
    if (lastStage_ == "timing" && (stage == "generating" || stage == "editing")) return;
    if (stage == "generating")
      line("generation", 0, 0, tried.empty() ? "writing the timeline" : tried, 0);
    if (stage == "editing")
      line(editStage_, 0, 0, tried.empty() ? "the model changes the timeline" : tried, 0);
    if (stage == "voicing") {
      voicingTotal_ = total;
      line("voicing", done, total, "speech lines", 0);
    }
    if (stage == "adjusting") {
      // The engine has answered for every line by now: the bar ends full.
      if (lastStage_ == "voicing") line("voicing", voicingTotal_, voicingTotal_, "speech lines", 0);
      line("timing", 0, 0, "fitting the timeline to the voices", 0);
    }
    return;
  }
  if (stage == "frames") {
    // A bar per frame would flood a log: a line at most every quarter second.
    const auto now = std::chrono::steady_clock::now();
    // The first frame and the last always print, so a bar starts and ends even when frames arrive
    // faster than every quarter second.
    if (done != total && done != 0 && now - lastFrames_ < std::chrono::milliseconds(250)) return;
    lastFrames_ = now;
    const double remaining = payload.value("remaining", 0.0);
    std::string message = "frames";
    // The time left goes into the message for JSON lines, where line adds no clock. For the
    // terminal it goes into the remaining argument, printed after the bar.
    if (style_ == ReportStyle::JsonLines && remaining > 0)
      message += ", " + Clock(remaining) + " left";
    line("rendering", done, total, message, style_ == ReportStyle::Terminal ? remaining : 0);
  } else if (stage == "validating") {
    line("rendering", 0, 0, "checking the media", 0);
  } else if (stage == "audio") {
    line("rendering", 0, 0, "mixing the sound", 0);
  } else if (stage == "encoding" && done == 0) {
    line("rendering", 0, 0, "encoding", 0);
  }
}

}  // namespace zelk
