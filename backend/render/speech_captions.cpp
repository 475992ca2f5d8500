/*
 * Places captions in a frame's safe area and splits a voiced speech line into timed caption pages.
 * PlaceCaptions turns a caption style into a centred text style and an anchor point, leaving room
 * for the outline and background drawn around the lines. SpeechCaptionPages measures text with the
 * font at the style's size. It first turns phrases into pieces no wider than the box, then fills
 * lines greedily, two to a page, each page showing from its first phrase until the next page's.
 * VoicedLines pairs each voiced text2speech event with its audio resource for that layout.
 */
#include "backend/render/speech_captions.h"

#include <algorithm>
#include <cmath>

#include "backend/base/text.h"
#include "backend/render/element_drawing.h"
#include "backend/render/embedded_font.h"
#include "backend/render/safe_area.h"
#include "backend/render/text_layout.h"

namespace zelk::render {

namespace models = domain::models;
namespace {

constexpr size_t kLinesPerPage = 2;
constexpr double kLineSpacing = 1.2;
// The automatic size: 6 % of the frame's shorter side (65 px on 1080 × 1920
// and on 1920 × 1080), and an outline of 8 % of the size.
constexpr double kAutomaticSize = 0.06;
constexpr double kAutomaticOutline = 0.08;

// Returns a view into `text`, so it must not outlive the string it was cut from.
std::u32string_view Trimmed(std::u32string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsWhiteSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Phrase offsets on a page (firstMark, endMark) count these characters, so they hold however lines
// are trimmed or joined.
int64_t Marks(std::u32string_view text) {
  return std::count_if(text.begin(), text.end(), [](char32_t c) { return !IsWhiteSpace(c); });
}

std::u32string WithoutWhiteSpace(std::u32string_view text) {
  std::u32string out;
  for (char32_t c : text) {
    if (!IsWhiteSpace(c)) out += c;
  }
  return out;
}

// A part of the line spoken at one time: a phrase, or a piece of one too wide
// for a line.
struct Piece {
  std::u32string text;
  int64_t start = 0;
};

// The phrases as pieces, or the whole line when they do not spell it.
std::vector<Piece> PiecesOf(const std::u32string& line, const List<models::SpokenPhrase>& phrases) {
  std::vector<Piece> pieces;
  std::u32string spelled;
  for (const auto& phrase : phrases) {
    pieces.push_back({DecodeUtf8(phrase.text), phrase.start});
    spelled += pieces.back().text;
  }
  // Comparing without white space lets phrases differ from the line only in spacing: phrases
  // "Hello," and " world" spell the line "Hello, world". Any other difference, or no phrases,
  // gives one piece at 0 holding the whole line.
  if (pieces.empty() || WithoutWhiteSpace(spelled) != WithoutWhiteSpace(line)) return {{line, 0}};
  return pieces;
}

}  // namespace

int64_t AutomaticCaptionSize(const models::VideoConfig& video) {
  const double shorter =
      static_cast<double>(std::max<int64_t>(1, std::min(video.width, video.height)));
  // Example: 1080 × 1920 gives 1080 × 0.06 = 64.8, rounded to 65. The floor of 1 guards a
  // zero-size frame, and the result is never below 12.
  return std::max<int64_t>(12, std::llround(shorter * kAutomaticSize));
}

CaptionPlacement PlaceCaptions(const std::optional<models::CaptionStyle>& chosen,
                               const models::VideoConfig& video) {
  const models::CaptionStyle style = chosen.value_or(models::CaptionStyle{});
  const models::SafeAreaOverlay safe = SafeAreaOf(video);
  CaptionPlacement placement;
  models::TextStyle& text = placement.style;
  // A fontSize of zero or less lets the size follow the frame.
  text.fontSize = style.fontSize > 0 ? style.fontSize : AutomaticCaptionSize(video);
  text.fontColor = style.fontColor.empty() ? "FFFFFF" : style.fontColor;
  // A fraction of the frame width, like the safe area's edges; SpeechCaptionPages multiplies it by
  // the frame width.
  text.maxWidth = safe.safe.right - safe.safe.left;
  text.lineSpacing = kLineSpacing;
  text.align = "center";
  // A width set in the style, even 0, wins; otherwise 8 % of the size, so 65 px gives 5.2, rounded
  // to 5. Zero or less draws no border.
  const int64_t outline = style.outlineWidth.value_or(
      std::llround(static_cast<double>(text.fontSize) * kAutomaticOutline));
  if (outline > 0) {
    text.borderWidth = outline;
    text.borderColor = style.outlineColor.empty() ? "000000" : style.outlineColor;
  }
  if (!style.backgroundColor.empty()) text.backgroundColor = style.backgroundColor;

  // The block is placed so that what is drawn around its lines stays inside
  // the safe area too.
  const TextBoxMargins margins = TextBoxMarginsOf(text, static_cast<int>(text.fontSize));
  // Margins are pixels while positions are fractions of the frame, so each margin is divided by
  // the height; the floor of 1 avoids dividing by zero.
  const double height = static_cast<double>(std::max<int64_t>(1, video.height));
  placement.position.x = (safe.safe.left + safe.safe.right) / 2;
  // Any position other than "top" or "middle", empty included, anchors the block at the bottom.
  if (style.position == "top") {
    text.anchor = {0.5, 0};
    placement.position.y = safe.safe.top + margins.above / height;
  } else if (style.position == "middle") {
    text.anchor = {0.5, 0.5};
    // Shifting by half the margins' difference centres the drawn box, not only the lines: 10 px
    // above and 30 below on a 1920 px frame moves it up by 10 / 1920.
    placement.position.y =
        (safe.safe.top + safe.safe.bottom) / 2 + (margins.above - margins.below) / 2 / height;
  } else {
    text.anchor = {0.5, 1};
    placement.position.y = safe.safe.bottom - margins.below / height;
  }
  return placement;
}

Result<std::vector<CaptionPage>> SpeechCaptionPages(const std::string& text,
                                                    const List<models::SpokenPhrase>& phrases,
                                                    int64_t durationMs,
                                                    const models::TextStyle& style,
                                                    double frameWidth) {
  // Clamping to 65536 keeps the cast to int from overflowing; a size of zero or less falls back to
  // 12.
  const int pixelSize =
      style.fontSize > 0 ? static_cast<int>(std::min<int64_t>(style.fontSize, 1 << 16)) : 12;
  auto face = ZELK_TRY_WRAP(FontFace::ForSize(pixelSize), "failed to load font");
  const FontFace& font = *face;
  const auto advance = [&font](char32_t c) { return font.GlyphFor(c).advance; };
  const double boxWidth = frameWidth * style.maxWidth;
  const auto fits = [&](std::u32string_view line) {
    // Lines are measured trimmed, so spaces at a break do not count against the width.
    return static_cast<double>(TextWidth(Trimmed(line), advance)) <= boxWidth;
  };

  // Pieces no wider than a line: a phrase too wide is broken where lines may
  // break, each part taking its share of the phrase's time by its characters.
  const std::u32string line = DecodeUtf8(text);
  std::vector<Piece> phrased = PiecesOf(line, phrases);
  std::vector<Piece> pieces;
  for (size_t i = 0; i < phrased.size(); ++i) {
    const Piece& piece = phrased[i];
    if (fits(piece.text)) {
      pieces.push_back(piece);
      continue;
    }
    // A phrase's parts share the time up to the next phrase's start, or for the last phrase up to
    // the end of the recording, but never before the phrase starts.
    const int64_t end =
        i + 1 < phrased.size() ? phrased[i + 1].start : std::max(durationMs, piece.start);
    const std::vector<std::u32string> parts = BreakLines(piece.text, boxWidth, advance);
    // Shares go by marks: parts of 4 and 6 marks over 0–1000 ms start at 0 and 400 ms. The floor
    // of 1 keeps an all-space phrase from dividing by zero.
    const double total = static_cast<double>(std::max<int64_t>(1, Marks(piece.text)));
    // The last part keeps the white space the phrase ended with.
    const std::u32string_view trailing =
        std::u32string_view(piece.text).substr(piece.text.find_last_not_of(U" \t\u3000") + 1);
    int64_t before = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
      const double share = static_cast<double>(before) / total;
      std::u32string part = parts[k];
      if (k + 1 == parts.size()) part += trailing;
      pieces.push_back(
          {std::move(part),
           piece.start + std::llround(share * static_cast<double>(end - piece.start))});
      before += Marks(parts[k]);
    }
  }

  // Lines filled greedily between pieces, two lines a page.
  std::vector<CaptionPage> pages;
  CaptionPage page;
  std::vector<std::u32string> lines;
  std::u32string current;
  int64_t marks = 0;
  // Flushes the line in progress and emits a page only if it has phrases; marks restart at zero
  // because a page's mark ranges count within that page.
  const auto closePage = [&] {
    if (!Trimmed(current).empty()) lines.push_back(std::u32string(Trimmed(current)));
    current.clear();
    if (page.phrases.empty()) return;
    std::u32string joined;
    for (size_t i = 0; i < lines.size(); ++i) joined += (i > 0 ? U"\n" : U"") + lines[i];
    page.text = EncodeUtf8(joined);
    page.start = page.phrases.front().start;
    pages.push_back(std::move(page));
    page = CaptionPage{};
    lines.clear();
    marks = 0;
  };
  for (const Piece& piece : pieces) {
    // Pieces of only white space are dropped, so they neither start a line nor get a phrase entry.
    if (Trimmed(piece.text).empty()) continue;
    std::u32string candidate = current + piece.text;
    // A new line starts only when the current one has text, so a piece too wide even alone still
    // goes onto a line.
    if (!Trimmed(current).empty() && !fits(candidate)) {
      lines.push_back(std::u32string(Trimmed(current)));
      current.clear();
      // The page closes after its second full line, before the overflowing piece is added, so that
      // piece opens the next page.
      if (lines.size() >= kLinesPerPage) closePage();
      const size_t first = piece.text.find_first_not_of(U" \t\u3000");
      candidate = piece.text.substr(first == std::u32string::npos ? 0 : first);
    }
    current = std::move(candidate);
    const int64_t count = Marks(piece.text);
    // The piece's marks ignore its leading spaces, so the range matches the marks of the page's
    // joined text.
    page.phrases.push_back({piece.start, marks, marks + count});
    marks += count;
  }
  closePage();
  // Each page stays until the next starts; the last until the recording ends, or until its last
  // phrase starts if that is later.
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i].end = i + 1 < pages.size() ? pages[i + 1].start
                                        : std::max(durationMs, pages[i].phrases.back().start);
  }
  return pages;
}

std::vector<VoicedLine> VoicedLines(const models::TimelineData& timeline,
                                    const models::ResourcesData& resources) {
  std::vector<VoicedLine> lines;
  for (const models::Event& event : timeline.timeline) {
    // Lines whose resource is missing or holds no audio are skipped too, so the result can be
    // shorter than the timeline's speech events.
    if (event.type != "text2speech" || !event.text2speech || !event.text2speech->audio) continue;
    const std::string& id = event.text2speech->audio->resourceId;
    const auto found =
        std::find_if(resources.resources.begin(), resources.resources.end(),
                     [&](const models::Resource& resource) { return resource.id == id; });
    if (found == resources.resources.end() || !found->audio) continue;
    // The pointers point into timeline and resources, which must outlive the result and stay
    // unchanged while it is used.
    lines.push_back(
        {&*event.text2speech, &*found->audio, event.text2speech->audio->startTime.ToSeconds()});
  }
  return lines;
}

}  // namespace zelk::render
