#include "backend/render/text_layout.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

namespace zelk::render {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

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
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, value = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, value = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, value = b0 & 0x07, minimum = 0x10000;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      value = (value << 6) | (b & 0x3F);
    }
    if (valid && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
      valid = false;
    if (!valid) {
      out.push_back(kReplacement);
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
  return FloorPixels(sum);
}

namespace {

// Where a line may break before each character of a paragraph, by the Unicode
// line-breaking algorithm: between words after their spaces, between
// Japanese and Chinese characters, never before closing punctuation such as
// 。、」 or after opening brackets. `allowed[i]` is true when a line may end
// before character i; index 0 never breaks.
class BreakOpportunities {
 public:
  std::vector<bool> Find(std::u32string_view paragraph) {
    std::vector<bool> allowed(paragraph.size() + 1, false);
    // ICU works on UTF-16; remember which code unit starts each character.
    utf16_.clear();
    unitToCharacter_.clear();
    for (size_t i = 0; i < paragraph.size(); ++i) {
      char32_t c = paragraph[i];
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
      unitToCharacter_.push_back(i);
      if (c >= 0x10000) {
        utf16_.push_back(static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10)));
        unitToCharacter_.push_back(i);
        utf16_.push_back(static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        utf16_.push_back(static_cast<UChar>(c));
      }
    }
    unitToCharacter_.push_back(paragraph.size());
    UBreakIterator* iterator = lineIterator();
    if (iterator == nullptr) {
      // Without the break data, fall back to breaks after white space.
      for (size_t i = 1; i < paragraph.size(); ++i)
        allowed[i] = IsWhiteSpace(paragraph[i - 1]) && !IsWhiteSpace(paragraph[i]);
      return allowed;
    }
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator, utf16_.data(), static_cast<int32_t>(utf16_.size()), &status);
    if (U_FAILURE(status)) return allowed;
    for (int32_t at = ubrk_following(iterator, 0); at != UBRK_DONE; at = ubrk_next(iterator)) {
      allowed[unitToCharacter_[static_cast<size_t>(at)]] = true;
    }
    allowed[0] = false;
    return allowed;
  }

 private:
  // One iterator per thread: opening one loads the rules, which costs far
  // more than breaking a caption.
  static UBreakIterator* lineIterator() {
    struct Holder {
      UBreakIterator* iterator = nullptr;
      Holder() {
        UErrorCode status = U_ZERO_ERROR;
        iterator = ubrk_open(UBRK_LINE, "ja", nullptr, 0, &status);
        if (U_FAILURE(status)) iterator = nullptr;
      }
      ~Holder() {
        if (iterator) ubrk_close(iterator);
      }
    };
    thread_local Holder holder;
    return holder.iterator;
  }

  std::vector<UChar> utf16_;
  std::vector<size_t> unitToCharacter_;
};

// True for a character drawn on top of the one before it (combining marks,
// variation selectors, joiners), which must stay on its base's line.
bool JoinsPrevious(char32_t c) {
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
         type == U_COMBINING_SPACING_MARK || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF);
}

}  // namespace

std::vector<std::u32string> BreakLines(std::u32string_view text, double boxWidth,
                                       const std::function<int64_t(char32_t)>& advance) {
  std::vector<std::u32string> lines;
  BreakOpportunities opportunities;
  std::vector<int64_t> advances;  // 26.6, so widths of joined texts are exact

  size_t paragraphStart = 0;
  while (paragraphStart <= text.size()) {
    size_t paragraphEnd = text.find(U'\n', paragraphStart);
    if (paragraphEnd == std::u32string_view::npos) paragraphEnd = text.size();
    const std::u32string_view paragraph =
        text.substr(paragraphStart, paragraphEnd - paragraphStart);
    paragraphStart = paragraphEnd + 1;
    if (Trim(paragraph).empty()) continue;  // empty paragraphs give no line

    advances.assign(paragraph.size(), 0);
    for (size_t i = 0; i < paragraph.size(); ++i) advances[i] = advance(paragraph[i]);
    const std::vector<bool> allowed = opportunities.Find(paragraph);
    // The width of paragraph[from, to) without the white space it ends with,
    // which hangs past the end of a line.
    const auto width = [&](size_t from, size_t to) {
      while (to > from && IsWhiteSpace(paragraph[to - 1])) --to;
      int64_t sum = 0;
      for (size_t i = from; i < to; ++i) sum += advances[i];
      return static_cast<double>(FloorPixels(sum));
    };
    const auto emit = [&](size_t from, size_t to) {
      const std::u32string_view line = Trim(paragraph.substr(from, to - from));
      if (!line.empty()) lines.emplace_back(line);
    };

    // Greedy filling: each line takes as much as fits up to a break
    // opportunity; a word wider than the box is broken between characters.
    size_t lineStart = 0;
    size_t lastFit = 0;  // the latest opportunity after lineStart that fits
    for (size_t at = 1; at <= paragraph.size(); ++at) {
      if (at < paragraph.size() && !allowed[at]) continue;
      if (width(lineStart, at) <= boxWidth) {
        lastFit = at;
        continue;
      }
      if (lastFit > lineStart) {
        emit(lineStart, lastFit);
        lineStart = lastFit;
        --at;  // measure the same opportunity again from the new start
        continue;
      }
      // Nothing fits: cut the word where it overflows, keeping at least one
      // character (and its marks) on the line.
      size_t cut = lineStart + 1;
      while (cut < at && width(lineStart, cut + 1) <= boxWidth) ++cut;
      while (cut < at && JoinsPrevious(paragraph[cut])) ++cut;
      emit(lineStart, cut);
      lineStart = lastFit = cut;
      --at;
    }
    emit(lineStart, paragraph.size());
  }
  return lines;
}

}  // namespace zelk::render
