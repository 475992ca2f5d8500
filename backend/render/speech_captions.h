#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/base/list.h"
#include "backend/domain/models/frame.h"
#include "backend/domain/models/publishing_settings.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::render {

namespace models = domain::models;

// The project's caption style on a frame of that size: the text style its
// captions are drawn with (their width that of the safe area, centred) and
// the point they are placed at (at the bottom, middle or top of the safe
// area, so that the drawn box, outline and background included, stays
// inside it).
struct CaptionPlacement {
  models::TextStyle style;
  models::DrawPosition position;
};
[[nodiscard]] CaptionPlacement PlaceCaptions(const std::optional<models::CaptionStyle>& style,
                                             const models::VideoConfig& video);

// The font size of captions whose style leaves it to the frame.
[[nodiscard]] int64_t AutomaticCaptionSize(const models::VideoConfig& video);

// One page of a caption that follows a voice: at most two lines of phrases,
// on show from the moment its first phrase is spoken until the next page's
// is. Times are milliseconds from the start of the recording.
struct CaptionPage {
  std::string text;  // its lines, joined by line feeds
  int64_t start = 0;
  int64_t end = 0;
  // Its phrases in order: when each is spoken and which of the page's
  // characters that are not white space it holds (see SpokenMarks).
  struct Phrase {
    int64_t start = 0;
    int64_t firstMark = 0;
    int64_t endMark = 0;
  };
  std::vector<Phrase> phrases;
};

// Lays out the caption of a speech line `text` spoken in a recording of
// `durationMs`: its phrases (as the speech engine timed them) fill lines no
// wider than the style's box, breaking between phrases, and lines make pages.
// Phrases that do not spell the line (it was edited after it was voiced), or
// none, give the whole line spread over the recording. A phrase wider than
// the box is broken where lines may break, its time shared by its parts.
[[nodiscard]] Result<std::vector<CaptionPage>> SpeechCaptionPages(
    const std::string& text, const List<models::SpokenPhrase>& phrases, int64_t durationMs,
    const models::TextStyle& style, double frameWidth);

// A speech line with its recording, as its caption needs it.
struct VoicedLine {
  const models::Text2SpeechEvent* event = nullptr;
  const models::AudioData* audio = nullptr;
  double start = 0;  // seconds: when the recording starts on the timeline
};

// The voiced speech lines of a timeline, in timeline order: those whose
// audio names a recorded audio resource.
[[nodiscard]] std::vector<VoicedLine> VoicedLines(const models::TimelineData& timeline,
                                                  const models::ResourcesData& resources);

}  // namespace zelk::render
