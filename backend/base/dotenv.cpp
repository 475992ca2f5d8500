/*
 * Parses .env text line by line into name and value pairs and applies the allowed ones to the
 * process environment. ParseDotEnvInto does the parsing and hands each pair to a plain function
 * pointer with an opaque context, which the header's ParseDotEnv template builds from any
 * callable; LoadDotEnv reads the file through that template and collects the refused names.
 */
#include "backend/base/dotenv.h"

#include <algorithm>
#include <cstdlib>

#include "backend/base/file.h"

namespace zelk {
namespace {

std::string_view Trim(std::string_view text) {
  // Carriage returns are trimmed with spaces and tabs, so lines ending in CRLF parse like LF ones.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool IsValidName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    // Letters, '_' and '.' may stand anywhere and digits anywhere but first: 'A.B_2' passes, '2A'
    // fails.
    if (!letter && !(digit && i > 0) && c != '.') return false;
  }
  return true;
}

}  // namespace

void ParseDotEnvInto(std::string_view text, void (*apply)(void*, const std::string&, const std::string&),
                     void* context) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    // Seven is the length of 'export' plus its space or tab.
    if (line.starts_with("export ") || line.starts_with("export\t")) line = Trim(line.substr(7));
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = Trim(line.substr(0, equals));
    if (!IsValidName(name)) continue;
    std::string_view value = Trim(line.substr(equals + 1));
    std::string parsed;
    // A value starting with a quote ends at the next identical quote and anything after it is
    // dropped; without a closing quote the value is kept as written, quote included.
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
      char quote = value.front();
      size_t close = value.find(quote, 1);
      if (close == std::string_view::npos) {
        parsed = std::string(value);  // unbalanced: keep as written
      } else {
        std::string_view inner = value.substr(1, close - 1);
        if (quote == '"') {
          for (size_t i = 0; i < inner.size(); ++i) {
            // Inside double quotes \n and \t become newline and tab, any other escaped character
            // is kept without its backslash, and a backslash at the very end stays.
            if (inner[i] == '\\' && i + 1 < inner.size()) {
              char next = inner[++i];
              parsed.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
            } else {
              parsed.push_back(inner[i]);
            }
          }
        } else {
          parsed = std::string(inner);
        }
      }
    } else {
      // An unquoted value ends at a " #" comment.
      size_t comment = value.find(" #");
      // 'A=b #c' gives 'b', but 'A=b#c' keeps 'b#c', since only a space before '#' starts a
      // comment.
      parsed = std::string(Trim(value.substr(0, comment)));
    }
    apply(context, std::string(name), parsed);
  }
}

Result<std::vector<std::string>> LoadDotEnv(const std::string& path, const std::vector<std::string>& allowed) {
  auto content = ZELK_TRY(ReadWholeFile(path));
  std::vector<std::string> ignored;
  ParseDotEnv(content, [&](const std::string& name, const std::string& value) {
    // A refused name is listed once however often it appears; allowed ones are set with overwrite
    // off, so a variable already present, or set by an earlier line of the same file, keeps its
    // value.
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      if (std::find(ignored.begin(), ignored.end(), name) == ignored.end()) ignored.push_back(name);
      return;
    }
    ::setenv(name.c_str(), value.c_str(), /*overwrite=*/0);
  });
  return ignored;
}

}  // namespace zelk
