/*
 * Text helpers that work on raw bytes and never consult the locale. UTF-8 checks and script lookup
 * come from ICU, and number conversion comes from std::from_chars and std::to_chars. The functions
 * share no state.
 */
#include "backend/base/text.h"

#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <charconv>
#include <map>
#include <cmath>
#include <system_error>

namespace zelk {

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string decoded;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  // U8_NEXT works on int32 offsets, so a text longer than INT32_MAX bytes is refused rather than
  // read with a wrapped length.
  if (static_cast<size_t>(length) != text.size()) return std::nullopt;
  int32_t offset = 0;
  while (offset < length) {
    UChar32 character = 0;
    U8_NEXT(bytes, offset, length, character);
    // U8_NEXT gives a negative value for any ill-formed sequence, which makes the whole text
    // invalid.
    if (character < 0) return std::nullopt;
    decoded.push_back(static_cast<char32_t>(character));
  }
  return decoded;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  // Each code point takes at least one byte; for example U+00E9 goes through the two-byte branch
  // and becomes 0xC3 0xA9.
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) { return DecodeUtf8(text).has_value(); }

std::string Utf8Prefix(std::string_view text, size_t count) {
  size_t characters = 0;
  size_t i = 0;
  while (i < text.size()) {
    // Only bytes that are not continuation bytes (10xxxxxx) start a character. The loop stops at
    // the start of character count+1, so the last kept character keeps its trailing bytes: "héllo"
    // with count 2 gives "hé", which is 3 bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == count) break;
      ++characters;
    }
    ++i;
  }
  return std::string(text.substr(0, i));
}

std::optional<double> ParseReal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
    // from_chars reads a leading minus itself, so a second sign such as "+-1" has to be refused
    // here.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (end != text.data() + text.size()) return std::nullopt;
  // On out_of_range, from_chars leaves value unchanged, so it is set here: "1e400" gives infinity
  // and "1e-400" gives 0.
  if (error == std::errc::result_out_of_range) {
    // Tell an overflow from an underflow by the exponent's sign.
    const size_t e = text.find_first_of("eE");
    value = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-' ? 0.0 : HUGE_VAL;
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::string LastLines(std::string_view text, size_t count) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  size_t start = text.size();
  for (size_t lines = 0; start > 0; --start) {
    if (text[start - 1] == '\n' && ++lines == count) break;
  }
  return std::string(text.substr(start));
}

std::string FormatFixed(double value, int decimals) {
  char buffer[400];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  return std::string(buffer, end);
}

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const size_t start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

std::string ScriptLanguage(std::string_view text) {
  std::map<std::string, int> letters;
  bool kana = false;
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    UChar32 c;
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    if (c < 0) continue;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (U_FAILURE(status)) continue;
    switch (script) {
      case USCRIPT_HIRAGANA:
      case USCRIPT_KATAKANA:
        kana = true;
        break;
      case USCRIPT_HAN: ++letters["zh"]; break;
      case USCRIPT_HANGUL: ++letters["ko"]; break;
      case USCRIPT_CYRILLIC: ++letters["ru"]; break;
      case USCRIPT_GREEK: ++letters["el"]; break;
      case USCRIPT_ARABIC: ++letters["ar"]; break;
      case USCRIPT_HEBREW: ++letters["he"]; break;
      case USCRIPT_DEVANAGARI: ++letters["hi"]; break;
      case USCRIPT_THAI: ++letters["th"]; break;
      case USCRIPT_LATIN: ++letters["en"]; break;
      default: break;
    }
  }
  // Any kana wins over all counts. Otherwise the map is ordered by code and only a strictly larger
  // count replaces the best, so a tie goes to the alphabetically first code, and text with no
  // counted letters stays "en".
  if (kana) return "ja";
  std::string best = "en";
  int most = 0;
  for (const auto& [language, count] : letters) {
    if (count > most) {
      best = language;
      most = count;
    }
  }
  return best;
}

}  // namespace zelk
