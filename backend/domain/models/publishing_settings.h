#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelk::domain::models {

// Which subtitles a rendering writes beside its video: files named after the
// output (".srt", ".vtt") and a soft track inside the MP4.
struct SubtitleChoice {
  bool srt = false;
  bool vtt = false;
  bool track = false;
  friend bool operator==(const SubtitleChoice&, const SubtitleChoice&) = default;
};

// How the project's video is rendered: its quality ("draft", "standard" or
// "high"; empty is standard) and its subtitles. Each member is left out of
// the file while it holds its default.
struct RenderSettings {
  std::string quality;
  std::optional<SubtitleChoice> subtitles;
  friend bool operator==(const RenderSettings&, const RenderSettings&) = default;
};

// How captions drawn by the program look. Every member has a default that
// suits the frame: a size of 0 is a size chosen from the frame, an empty
// colour the usual one.
struct CaptionStyle {
  int64_t fontSize = 0;          // pixels on the project's frame; 0: from the frame's size
  std::string fontColor;         // RRGGBB; empty: white
  std::string outlineColor;      // RRGGBB; empty: black
  std::optional<int64_t> outlineWidth;  // pixels; absent: from the font size, 0: none
  std::string backgroundColor;   // RRGGBB of a box behind the lines; empty: none
  std::string position;          // "bottom" (also when empty), "middle" or "top", inside the safe area
  friend bool operator==(const CaptionStyle&, const CaptionStyle&) = default;
};

// Captions computed for the project rather than stored as events: with
// `speech`, every voiced speech line is captioned phrase by phrase as the
// voice speaks, the phrase being spoken drawn in `highlight` (none while
// empty).
struct CaptionSettings {
  bool speech = false;
  std::string highlight;
  std::optional<CaptionStyle> style;
  friend bool operator==(const CaptionSettings&, const CaptionSettings&) = default;
};

}  // namespace zelk::domain::models
