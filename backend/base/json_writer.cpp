/*
 * Turns ordered JSON values into text by its own rules rather than the library's dump. WriteValue
 * recurses through the value and passes numbers to AppendJsonNumber, and strings and keys to
 * AppendJsonString. WriteJson starts that recursion at depth zero with an empty buffer. A
 * non-finite number or a binary value anywhere fails the whole write, and WriteJson then returns
 * only the error, dropping any partial text.
 */
#include "backend/base/json_writer.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zelk {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence starting at text[i], or 0 when invalid.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  size_t length = 0;
  uint32_t min = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) length = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0) length = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0) length = 4, min = 0x10000;
  else return 0;
  if (i + length > text.size()) return 0;
  // The lead byte keeps the payload bits below its length marker: for 0xC3 with length 2, the mask
  // 0x7F >> 2 = 0x1F leaves 0x03.
  uint32_t code = c & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms below each length's minimum, values past U+10FFFF and UTF-16
  // surrogates; C3 A9 decodes to 0xE9, which is at least 0x80, so it is valid with length 2.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

Status WriteValue(std::string& out, const nlohmann::ordered_json& value, JsonLayout layout,
                  int depth) {
  const bool indented = layout == JsonLayout::Indented;
  const auto newline = [&](int level) {
    if (!indented) return;
    out.push_back('\n');
    // Indented output puts each element or member on its own line, two spaces per level; compact
    // output adds no whitespace at all.
    out.append(static_cast<size_t>(level) * 2, ' ');
  };
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      out += "null";
      return Ok();
    case nlohmann::json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return Ok();
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(value.get<int64_t>());
      return Ok();
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(value.get<uint64_t>());
      return Ok();
    case nlohmann::json::value_t::number_float: {
      double number = value.get<double>();
      if (!std::isfinite(number)) {
        // JSON has no NaN or infinity, so these fail the whole write rather than produce text a
        // parser would reject.
        return Fail("json: unsupported value: " + std::string(std::isnan(number) ? "NaN" : (number > 0 ? "+Inf" : "-Inf")));
      }
      AppendJsonNumber(out, number);
      return Ok();
    }
    case nlohmann::json::value_t::string:
      AppendJsonString(out, value.get_ref<const std::string&>());
      return Ok();
    case nlohmann::json::value_t::binary:
      return Fail("json: unsupported value: binary");
    case nlohmann::json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return Ok();
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        ZELK_TRY(WriteValue(out, item, layout, depth + 1));
      }
      newline(depth);
      out.push_back(']');
      return Ok();
    }
    case nlohmann::json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return Ok();
      }
      out.push_back('{');
      bool first = true;
      // items() follows ordered_json's insertion order, so keys come out as they were read or
      // inserted.
      for (const auto& [key, item] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        AppendJsonString(out, key);
        out += indented ? ": " : ":";
        ZELK_TRY(WriteValue(out, item, layout, depth + 1));
      }
      newline(depth);
      out.push_back('}');
      return Ok();
    }
  }
  return Ok();
}

}  // namespace

void AppendJsonNumber(std::string& out, double value) {
  char buffer[64];
  double magnitude = std::fabs(value);
  // Uses scientific notation below 1e-6 or from 1e21 up, and fixed notation otherwise. With no
  // precision given, to_chars writes the shortest text that reads back as the same double, so 0.1
  // becomes "0.1". Positive exponents keep their sign, as in 1e+21.
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto [end, ec] = exponent ? std::to_chars(buffer, buffer + sizeof buffer, value,
                                            std::chars_format::scientific)
                            : std::to_chars(buffer, buffer + sizeof buffer, value,
                                            std::chars_format::fixed);
  std::string text(buffer, end);
  if (exponent) {
    // Two-digit negative exponents lose their leading zero: 1e-07 becomes 1e-7.
    size_t n = text.size();
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
      text.erase(n - 2, 1);
    }
  }
  out += text;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': case '>': case '&':
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      // Each invalid byte gets its own replacement, so a two-byte truncated sequence becomes two
      // replacement characters.
      out += "\\ufffd";  // invalid bytes become the replacement character
      ++i;
      continue;
    }
    std::string_view sequence = text.substr(i, length);
    // U+2028 and U+2029 are allowed raw in JSON strings but end lines in JavaScript source, so
    // they are always written escaped.
    if (sequence == "\xE2\x80\xA8") {
      out += "\\u2028";
    } else if (sequence == "\xE2\x80\xA9") {
      out += "\\u2029";
    } else {
      out += sequence;
    }
    i += length;
  }
  out.push_back('"');
}

Result<std::string> WriteJson(const nlohmann::ordered_json& value, JsonLayout layout) {
  std::string out;
  ZELK_TRY(WriteValue(out, value, layout, 0));
  return out;
}

}  // namespace zelk
