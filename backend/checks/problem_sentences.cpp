/*
 * Turns one reported timeline problem into an English sentence for the page. Each problem's values
 * are looked up by name in its value list and spliced in as text. The sentence is chosen by
 * comparing the problem's code with the names in `problems`, and an unknown code still gets a
 * sentence naming it. DescribeProblem adds a note when the checks attached "omitted", the count of
 * problems of that kind left out of the list.
 */
#include <string>

#include "backend/checks/problem_codes.h"
#include "backend/checks/timeline_check.h"

namespace zelk::checks {

namespace {

// A value of a problem as text; "?" when it has none of that name.
std::string ValueText(const TimelineProblem& problem, const char* name) {
  // The first value of that name wins; a string is returned as it is, and anything else is read as
  // an integer and written in decimal.
  for (const auto& item : problem.values) {
    if (item.name != name) continue;
    if (const auto* text = std::get_if<std::string>(&item.value)) return *text;
    return std::to_string(std::get<int64_t>(item.value));
  }
  // Several sentences below rely on this marker to drop optional parts.
  return "?";
}

std::string ProblemSentence(const TimelineProblem& problem) {
  const auto value = [&](const char* name) { return ValueText(problem, name); };
  // A value whose own text is "?" counts as absent here, the same as a missing one.
  const auto has = [&](const char* name) { return value(name) != "?"; };
  const std::string& code = problem.code;
  if (code == problems::TextOutsideFrame.name)
    return "The caption runs " + value("pixels") + " pixels off the frame.";
  if (code == problems::TextOverlap.name) {
    // The checks set "speechCaption" to the string "true" only for a caption covering a voiced
    // line's caption; otherwise "other" is another caption's event number.
    if (value("speechCaption") == "true")
      return "The caption covers the caption of speech line " + value("other") + ".";
    std::string text = "The caption is drawn over caption " + value("other");
    // "others" is already a comma-separated list of up to three event numbers, and "more" counts
    // the covered captions beyond those named.
    if (has("others")) text += " and captions " + value("others");
    if (has("more")) text += " and " + value("more") + " more";
    return text + ".";
  }
  if (code == problems::TextLowContrast.name) {
    return "The caption is hard to read against what is behind it: contrast " + value("ratio") +
           ":1, at least " + value("minimum") + ":1 is needed.";
  }
  if (code == problems::TextTooSmall.name) {
    return "The caption is " + value("pixels") + " pixels high; at least " + value("minimum") +
           " are needed to read it on a phone.";
  }
  if (code == problems::TextTooFast.name) {
    return "The caption of " + value("characters") + " characters shows for " + value("seconds") +
           " s; reading it takes " + value("needed") + " s.";
  }
  if (code == problems::FrameEmpty.name)
    return "Nothing is drawn for " + value("seconds") + " s: the video is black here.";
  if (code == problems::PictureUpscaled.name) {
    return "\"" + value("name") + "\" is drawn at " + value("scale") +
           " times its own pixels and looks blurry.";
  }
  if (code == problems::FrameUnfilled.name) {
    return "\"" + value("name") + "\" leaves " + value("percent") +
           " % of the frame empty for as long as it shows: make it cover the frame.";
  }
  if (code == problems::SpeechOverlap.name)
    return "The voice of this line overlaps the voice of line " + value("other") + ".";
  if (code == problems::SpeechUnvoiced.name) return "The speech line has no voice.";
  if (code == problems::SpeechMasked.name) {
    const std::string levels =
        "the voice is at " + value("speechDb") + " dB, the sound under it at " + value("otherDb") +
        " dB; it should stay at least " + value("headroom") + " dB below the voice";
    // Without a named source or an amount to lower it, only the two levels and the headroom can be
    // stated.
    if (!has("source") || !has("lowerDb"))
      return "Other sound is at " + value("otherDb") + " dB while the voice is at " +
             value("speechDb") + " dB; it should stay at least " + value("headroom") +
             " dB below the voice.";
    const std::string source = value("source");
    std::string named;
    if (source == "speech") {
      named = "The voice of line " + value("other") + " (\"" + value("name") + "\")";
    } else if (source == "clip") {
      named = has("name") ? "The sound of the clip \"" + value("name") + "\""
                          : "The sound of other clips";
    } else {
      named = has("name") ? "The audio \"" + value("name") + "\"" : "Other audio";
    }
    // "together" is set when lowering the loudest sound alone is not enough, so every other sound
    // under the voice is to come down by "lowerDb".
    if (has("together")) {
      return named + " and " + value("together") +
             " other sound(s) are too loud under this line: lower them all by " + value("lowerDb") +
             " dB (" + levels + ").";
    }
    return named + " is too loud under this line: lower it by " + value("lowerDb") + " dB (" +
           levels + ").";
  }
  if (code == problems::EventBeyondEnd.name) {
    if (value("what") == "event") return "The event ends before it starts: it is never shown.";
    if (value("what") == "trim")
      return "The clip is set to start past its end: only its last frame shows, without sound.";
    if (value("what") == "range")
      return "The event's time is past 99:59:59.999, the latest a timeline can hold.";
    // Any other "what", such as "entry" for a picture entry starting at or after its event's end,
    // falls through to this sentence.
    return "Part of the event is never shown: it starts after the event ends.";
  }
  if (code == problems::ResourceMissing.name)
    return "The resource " + value("resource") + " is missing.";
  // A code with no sentence of its own is still shown, by its name.
  return "Problem " + code + ".";
}

}  // namespace

std::string DescribeProblem(const TimelineProblem& problem) {
  const std::string sentence = ProblemSentence(problem);
  // For example, "omitted" 12 gives the sentence followed by " (12 more problems of this kind are
  // not listed.)".
  const std::string omitted = ValueText(problem, "omitted");
  if (omitted == "?") return sentence;
  return sentence + " (" + omitted + " more problems of this kind are not listed.)";
}

}  // namespace zelk::checks
