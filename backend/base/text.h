#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// The text without the ASCII white space at either end.
std::string_view TrimSpace(std::string_view text);

// The code points of a UTF-8 text, or nothing when it is not well-formed
// UTF-8 (overlong forms, surrogates and cut sequences included).
std::optional<std::u32string> DecodeUtf8(std::string_view text);

// Code points written as UTF-8.
std::string EncodeUtf8(std::u32string_view text);

// True for well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The first `count` characters (not bytes) of a UTF-8 text.
std::string Utf8Prefix(std::string_view text, size_t count);

// Reads a whole text as a decimal real ("1.5", "-2e3", ".5", "+1") the same
// way in every locale: a desktop session with decimal commas must not change
// how a stored document or a tool's output reads. Out-of-range magnitudes
// become ±infinity or 0; anything else that is not a number gives nothing.
std::optional<double> ParseReal(std::string_view text);

// The last `count` lines of a text (all of it when it has fewer).
std::string LastLines(std::string_view text, size_t count);

// Writes a real with `decimals` digits after a point (never a comma),
// rounded to nearest with exact ties to even, as printf's "%.*f" in the C
// locale does.
std::string FormatFixed(double value, int decimals);

// The language a text's letters are written for, by their script (ICU): "ja"
// for kana (and kanji among them), "zh" for Han alone, "ko", "ru", "el",
// "ar", "he", "hi", "th", and "en" for Latin letters or none at all. The
// script that has the most letters wins, except that any kana makes it "ja".
std::string ScriptLanguage(std::string_view text);

}  // namespace zelk
