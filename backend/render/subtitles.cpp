#include "backend/render/subtitles.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "backend/base/text.h"
#include "backend/render/frame_maker.h"
#include "backend/render/speech_captions.h"
#include "backend/render/text_layout.h"

namespace zelk::render {

namespace models = domain::models;
namespace {

std::string Clock(int64_t milliseconds, char separator) {
  const int64_t ms = std::max<int64_t>(0, milliseconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), separator,
                static_cast<long long>(ms % 1000));
  return text;
}

// The lines of a text without empty ones (an empty line ends a cue). A
// carriage return alone ends a line too, as many subtitle readers take it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(std::move(line));
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

// Written between two characters that a reader would take as structure, so
// that they read as text and look the same.
constexpr const char* kZeroWidthSpace = "\u200B";

// SubRip has no escapes: a zero-width space keeps players from reading a tag
// after "<" or "{" ("<i>", "{\an8}"), a line break in "\N" (readers that
// take SubRip's text as ASS do), and a timing line in "-->", which would end
// the cue and start another.
std::string SrtLine(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    if (i + 1 == line.size()) break;
    const char next = line[i + 1];
    if (line[i] == '<' || line[i] == '{' || (line[i] == '\\' && (next == 'n' || next == 'N')) ||
        (next == '>' && i >= 1 && line[i] == '-' && line[i - 1] == '-')) {
      out += kZeroWidthSpace;
    }
  }
  return out;
}

// ASS's text as FFmpeg's MP4 text encoder reads it: it has no escapes, but
// takes only "{\" as a tag and "\n" or "\N" as a line break, so a zero-width
// space between those two characters is all that changes; everything else
// ("<b>", "&", "{b}") stays as written.
std::string TrackLine(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    // A "{" at the end would meet the "\N" joining the next line.
    const char next = i + 1 < line.size() ? line[i + 1] : '\\';
    if ((line[i] == '{' && next == '\\') || (line[i] == '\\' && (next == 'n' || next == 'N')))
      out += kZeroWidthSpace;
  }
  return out;
}

std::string VttLine(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// The lines of a caption as its frames draw them.
Result<std::string> DrawnLines(IFrameCalculator& calculator, const models::ResourcesData& resources,
                               const models::Event& event, const models::VideoConfig& video) {
  const models::TimelineData alone{.timeline = {event}};
  auto frame = ZELK_TRY_WRAP(
      calculator.CalculateFrameAtTime(event.text->startTime.ToSeconds(), resources, alone, video),
      "failed to calculate frame");
  std::string text;
  for (const models::DrawElement& element : frame.elements) {
    if (!element.textStyle) continue;
    auto block = ZELK_TRY_WRAP(LayoutTextElement(element, static_cast<double>(video.width),
                                                 static_cast<double>(video.height)),
                               "failed to lay out a caption");
    for (const TextLine& line : block.lines)
      text += (text.empty() ? "" : "\n") + EncodeUtf8(line.text);
  }
  return text;
}

// The words of a text as compared between a caption and a speech line: its
// letters, marks and digits in lower case, without spaces or punctuation.
std::u32string Words(std::string_view text) {
  std::u32string words;
  for (char32_t c : DecodeUtf8(text)) {
    if (u_isUWhiteSpace(static_cast<UChar32>(c)) || u_ispunct(static_cast<UChar32>(c))) continue;
    words.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
  }
  return words;
}

}  // namespace

bool CaptionsCoverSpeech(const std::vector<TimedText>& captions, const TimedText& speech) {
  const std::u32string said = Words(speech.text);
  if (said.empty()) return true;
  std::vector<const TimedText*> meanwhile;
  for (const TimedText& caption : captions) {
    if (caption.start < speech.end && speech.start < caption.end) meanwhile.push_back(&caption);
  }
  std::stable_sort(meanwhile.begin(), meanwhile.end(),
                   [](const TimedText* a, const TimedText* b) { return a->start < b->start; });
  std::u32string shown;
  for (const TimedText* caption : meanwhile) shown += Words(caption->text);
  return shown.find(said) != std::u32string::npos;
}

std::vector<SubtitleCue> CuesOf(const std::vector<TimedText>& texts, int64_t until) {
  std::set<int64_t> boundaries;
  std::vector<TimedText> shown;
  for (const TimedText& text : texts) {
    const int64_t end = std::min(text.end, until);
    if (end <= text.start || Lines(text.text).empty()) continue;
    shown.push_back({text.start, end, text.text});
    boundaries.insert(text.start);
    boundaries.insert(end);
  }
  // Texts read in the order they appear, those appearing together in the
  // order they were given.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const TimedText& a, const TimedText& b) { return a.start < b.start; });
  std::vector<SubtitleCue> cues;
  for (auto it = boundaries.begin(); it != boundaries.end() && std::next(it) != boundaries.end();
       ++it) {
    const int64_t from = *it, to = *std::next(it);
    std::string text;
    for (const TimedText& item : shown) {
      if (item.start <= from && to <= item.end) {
        for (const std::string& line : Lines(item.text)) text += (text.empty() ? "" : "\n") + line;
      }
    }
    if (text.empty()) continue;
    if (!cues.empty() && cues.back().end == from && cues.back().text == text) {
      cues.back().end = to;
    } else {
      cues.push_back({from, to, text});
    }
  }
  return cues;
}

Result<std::vector<SubtitleCue>> SubtitleCues(IFrameCalculator& calculator,
                                              const models::ResourcesData& resources,
                                              const models::TimelineData& timeline,
                                              const models::ProjectSettingData& settings) {
  const models::VideoConfig& video = settings.video;
  std::vector<TimedText> texts;
  for (const models::Event& event : timeline.timeline) {
    if (event.type != "text" || !event.text) continue;
    auto lines = ZELK_TRY(DrawnLines(calculator, resources, event, video));
    texts.push_back(
        {event.text->startTime.ToMilliseconds(), event.text->endTime.ToMilliseconds(), lines});
  }
  const std::vector<TimedText>& captions = texts;
  // Speech pages are cues of their own: a caption on show meanwhile (a title)
  // stays one cue however the speech under it is split.
  std::vector<TimedText> spoken;
  const CaptionPlacement placement =
      PlaceCaptions(settings.captions ? settings.captions->style : std::nullopt, video);
  for (const VoicedLine& line : VoicedLines(timeline, resources)) {
    auto pages = ZELK_TRY_WRAP(
        SpeechCaptionPages(line.event->text, line.audio->phrases, line.audio->meta.duration,
                           placement.style, static_cast<double>(video.width)),
        "failed to lay out the caption of a speech line");
    if (pages.empty()) continue;
    const auto at = [&](int64_t offset) { return std::llround(line.start * 1000) + offset; };
    const int64_t spokenFrom = at(pages.front().start), spokenTo = at(pages.back().end);
    if (CaptionsCoverSpeech(captions, {spokenFrom, spokenTo, line.event->text})) continue;
    for (const CaptionPage& page : pages)
      spoken.push_back({at(page.start), at(page.end), page.text});
  }
  const int64_t until = FrameCalculator::VideoEndMilliseconds(timeline);
  std::vector<SubtitleCue> cues = CuesOf(captions, until);
  std::vector<SubtitleCue> speech = CuesOf(spoken, until);
  cues.insert(cues.end(), speech.begin(), speech.end());
  std::stable_sort(cues.begin(), cues.end(),
                   [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });
  return cues;
}

std::string SrtText(const std::vector<SubtitleCue>& cues) {
  std::string out;
  for (size_t i = 0; i < cues.size(); ++i) {
    out += std::to_string(i + 1) + "\n" + Clock(cues[i].start, ',') + " --> " +
           Clock(cues[i].end, ',') + "\n";
    for (const std::string& line : Lines(cues[i].text)) out += SrtLine(line) + "\n";
    out += "\n";
  }
  return out;
}

std::string VttText(const std::vector<SubtitleCue>& cues) {
  std::string out = "WEBVTT\n\n";
  for (const SubtitleCue& cue : cues) {
    out += Clock(cue.start, '.') + " --> " + Clock(cue.end, '.') + "\n";
    for (const std::string& line : Lines(cue.text)) out += VttLine(line) + "\n";
    out += "\n";
  }
  return out;
}

constexpr const char* kTrackHeader =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
    "Alignment, MarginL, MarginR, "
    "MarginV, Encoding\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

std::string TrackText(const std::vector<SubtitleCue>& cues) {
  // ASS counts time in hundredths of a second.
  const auto clock = [](int64_t milliseconds) {
    const int64_t cs = (std::max<int64_t>(0, milliseconds) + 5) / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld",
                  static_cast<long long>(cs / 360000), static_cast<long long>(cs / 6000 % 60),
                  static_cast<long long>(cs / 100 % 60), static_cast<long long>(cs % 100));
    return std::string(text);
  };
  // The style is FFmpeg's own default, so the track carries no style of its
  // own: players show it in theirs.
  std::string out = std::string(kTrackHeader);
  for (const SubtitleCue& cue : cues) {
    std::string text;
    for (const std::string& line : Lines(cue.text))
      text += (text.empty() ? "" : "\\N") + TrackLine(line);
    out += "Dialogue: 0," + clock(cue.start) + "," + clock(cue.end) + ",Default,,0,0,0,," + text +
           "\n";
  }
  return out;
}

std::string SubtitleLanguage(const std::vector<SubtitleCue>& cues,
                             const std::string& interfaceLanguage) {
  bool latin = false;
  for (const SubtitleCue& cue : cues) {
    for (char32_t c : DecodeUtf8(cue.text)) {
      // Hiragana, katakana, CJK ideographs and the half-width katakana.
      if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) ||
          (c >= 0xFF66 && c <= 0xFF9F))
        return "jpn";
      latin = latin || (c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'));
    }
  }
  if (latin) return "eng";
  return interfaceLanguage == "en" ? "eng" : "jpn";
}

}  // namespace zelk::render
