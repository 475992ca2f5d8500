#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/render/frame_calculator.h"

namespace zelk::render {

namespace models = domain::models;

// One subtitle: from `start` to `end` (milliseconds) it reads `text`, its
// lines joined by line feeds.
struct SubtitleCue {
  int64_t start = 0;
  int64_t end = 0;
  std::string text;
  friend bool operator==(const SubtitleCue&, const SubtitleCue&) = default;
};

// A text with the time it is on show (milliseconds), before cues are made
// of it.
struct TimedText {
  int64_t start = 0;
  int64_t end = 0;
  std::string text;
};

// Cues of texts that may overlap: where texts are on show together they
// share one cue (their lines in order of appearance), so that no cue
// overlaps another; neighbouring stretches that read the same are one cue.
// Nothing is shown after `until` (the end of the video).
[[nodiscard]] std::vector<SubtitleCue> CuesOf(const std::vector<TimedText>& texts, int64_t until);

// The subtitles of a project's video: its captions (text events, their lines
// as drawn on its frames) and what its voiced speech lines say when the
// captions on show at the same time do not say it (as the pages of their caption
// that follows the voice, whether or not it is drawn).
[[nodiscard]] Result<std::vector<SubtitleCue>> SubtitleCues(
    IFrameCalculator& calculator, const models::ResourcesData& resources,
    const models::TimelineData& timeline, const models::ProjectSettingData& settings);

// True when the captions on show while a line is heard say its words: read
// in the order they appear, their text holds the line's (spaces, punctuation
// and letter case aside), so that a line split over several captions is
// covered, and a title or any other caption on show meanwhile is not.
[[nodiscard]] bool CaptionsCoverSpeech(const std::vector<TimedText>& captions,
                                       const TimedText& speech);

// The cues as SubRip (.srt) and WebVTT (.vtt) text, UTF-8. In SubRip, text
// that players would read as markup or structure (an angle bracket or brace
// opening a tag, "-->" of a timing line) is kept as text; in WebVTT, "&", "<"
// and ">" are written as entities.
[[nodiscard]] std::string SrtText(const std::vector<SubtitleCue>& cues);
[[nodiscard]] std::string VttText(const std::vector<SubtitleCue>& cues);

// The cues as the ASS text FFmpeg turns into an MP4's text track: each
// cue's text reads back as written (times to the hundredth of a second).
[[nodiscard]] std::string TrackText(const std::vector<SubtitleCue>& cues);

// The language of a subtitle track (ISO 639-2): Japanese when the cues hold
// kana or kanji, English when they hold only Latin letters, else the
// interface's language ("ja" or "en").
[[nodiscard]] std::string SubtitleLanguage(const std::vector<SubtitleCue>& cues,
                                           const std::string& interfaceLanguage);

}  // namespace zelk::render
