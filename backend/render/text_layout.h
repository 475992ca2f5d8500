#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::render {

// Decodes UTF-8; each byte of an invalid sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// The Unicode White_Space property (space, tab, line breaks, no-break spaces,
// the ideographic space U+3000 and the other typographic spaces).
bool IsWhiteSpace(char32_t character);

// Breaks text into the lines of a text block no wider than `boxWidth` pixels.
// `advance` gives a character's advance in 26.6 fixed-point pixels; a width is
// the sum of the advances, rounded down to whole pixels. Lines break where the
// Unicode line-breaking rules allow (after spaces, between Japanese or Chinese
// characters but not before closing punctuation); a word wider than the box is
// broken between its characters. Line feeds always break, empty paragraphs give
// no line, and white space at either end of a line is dropped.
std::vector<std::u32string> BreakLines(std::u32string_view text, double boxWidth,
                                       const std::function<int64_t(char32_t)>& advance);

// The width of a text in whole pixels (advances summed, then rounded down).
int64_t TextWidth(std::u32string_view text, const std::function<int64_t(char32_t)>& advance);

}  // namespace zelk::render
