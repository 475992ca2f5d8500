/*
 * Decodes UTF-8 into code points and breaks text into lines that fit a box width. Widths come from
 * a caller-supplied advance function in 26.6 fixed point (64ths of a pixel). DecodeUtf8 turns each
 * bad byte into U+FFFD. BreakLines splits the text into paragraphs at newlines, packs run pairs
 * into each line greedily, floors the summed advances to whole pixels before comparing them with
 * the box, and trims white space from every emitted line.
 */
#include "backend/domain/services/rendering/text_layout.h"

namespace zelk::domain::rendering {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Rounds toward negative infinity: 130 gives 2 (2.03 px) and -1 gives -1, where a plain shift of a
// negative value is not portable before C++20.
int64_t FloorPixels(int64_t fixed) { return fixed >= 0 ? fixed >> 6 : -((-fixed + 63) >> 6); }

std::u32string_view Trim(std::u32string_view line) {
  size_t begin = 0, end = line.size();
  while (begin < end && IsWhiteSpace(line[begin])) ++begin;
  while (end > begin && IsWhiteSpace(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms; lead bytes
    // above 0xF4 would exceed U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, value = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, value = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, value = b0 & 0x07, minimum = 0x10000;
    }
    // A sequence running past the end of the text is invalid.
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      value = (value << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF, and
    // UTF-16 surrogates.
    if (valid && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(kReplacement);
      // Only the lead byte is consumed, so the bytes after it are read again. A text ending in "E2
      // 82" gives two replacement characters.
      ++i;
      continue;
    }
    out.push_back(value);
    i += static_cast<size_t>(length);
  }
  return out;
}

bool IsWhiteSpace(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  switch (c) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

int64_t TextWidth(std::u32string_view text, const std::function<int64_t(char32_t)>& advance) {
  int64_t sum = 0;
  for (char32_t c : text) sum += advance(c);
  // Advances are summed before flooring so that fractions add up: three advances of 40 (0.625 px
  // each) give 1 px, where flooring each one would give 0.
  return FloorPixels(sum);
}

std::vector<std::u32string> BreakLines(std::u32string_view text, double boxWidth,
                                       const std::function<int64_t(char32_t)>& advance) {
  std::vector<std::u32string> lines;
  const auto emit = [&](std::u32string_view line) { lines.emplace_back(Trim(line)); };

  size_t paragraphStart = 0;
  // The `<=` makes the last paragraph get processed, including one after a trailing newline. A
  // paragraph with no characters emits no line, so blank lines vanish, while a paragraph of only
  // spaces emits one empty line after trimming.
  while (paragraphStart <= text.size()) {
    size_t paragraphEnd = text.find(U'\n', paragraphStart);
    if (paragraphEnd == std::u32string_view::npos) paragraphEnd = text.size();
    const std::u32string_view paragraph = text.substr(paragraphStart, paragraphEnd - paragraphStart);

    // Alternating runs of white space and other characters, taken in pairs.
    std::vector<std::u32string_view> runs;
    for (size_t i = 0; i < paragraph.size();) {
      const bool space = IsWhiteSpace(paragraph[i]);
      size_t j = i + 1;
      while (j < paragraph.size() && IsWhiteSpace(paragraph[j]) == space) ++j;
      runs.push_back(paragraph.substr(i, j - i));
      i = j;
    }
    // Runs are paired by position, so the first run of a pair is a word unless the paragraph
    // starts with white space. The empty padding gives the last run a partner.
    if (runs.size() % 2 == 1) runs.emplace_back();

    std::u32string current;
    int64_t currentAdvance = 0;  // 26.6, so widths of joined texts are exact
    for (size_t p = 0; p < runs.size(); p += 2) {
      const std::u32string_view a = runs[p], b = runs[p + 1];
      int64_t aAdvance = 0;
      for (char32_t c : a) aAdvance += advance(c);
      // Only the first run of a pair is measured for fit. With a 100 px box, current "Hello "
      // (3200) and "world" (4000) give floor(7200/64) = 112 > 100, so "Hello" is emitted and
      // "world " starts the next line.
      if (static_cast<double>(FloorPixels(currentAdvance + aAdvance)) > boxWidth) {
        // A first run too wide even for an empty line goes out alone and overflows the box. Its
        // partner run is dropped.
        if (current.empty()) {
          emit(a);
          continue;
        }
        emit(current);
        current.clear();
        currentAdvance = 0;
      }
      int64_t bAdvance = 0;
      for (char32_t c : b) bAdvance += advance(c);
      current.append(a).append(b);
      currentAdvance += aAdvance + bAdvance;
    }
    if (!current.empty()) emit(current);
    // Moves past the newline; when the text had none, this passes the end and ends the loop.
    paragraphStart = paragraphEnd + 1;
  }
  return lines;
}

}  // namespace zelk::domain::rendering
