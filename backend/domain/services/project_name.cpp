/*
 * Trims a typed project name, decodes it as UTF-8 and refuses it when it is not valid UTF-8, when
 * it has more than kMaxProjectNameCharacters code points, or when it holds a forbidden character;
 * otherwise returns the trimmed text. Length is counted in decoded characters, not bytes.
 */
#include "backend/domain/services/project_name.h"

#include <cstdio>

#include "backend/base/text.h"

namespace zelk::domain::services {
namespace {

// C0 includes tab and newline; 0x7F–0x9F is DEL plus C1; the two other ranges are the
// embedding/override and isolate controls.
bool Forbidden(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character <= 0x9F) ||
         (character >= 0x202A && character <= 0x202E) || (character >= 0x2066 && character <= 0x2069);
}

std::string CodePoint(char32_t character) {
  char text[16];
  // %04X pads to four hex digits: 0x9 gives "U+0009", 0x202E gives "U+202E".
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

}  // namespace

Result<std::string> CheckProjectName(const std::string& typed) {
  const std::string name(TrimSpace(typed));
  auto characters = DecodeUtf8(name);
  if (!characters) return Fail(codes::ProjectNameNotText, "the project name is not UTF-8 text");
  const auto count = static_cast<int64_t>(characters->size());
  constexpr auto kMax = static_cast<int64_t>(kMaxProjectNameCharacters);
  // Length is tested before the character scan, so an overlong name reports its length even if it
  // also holds a forbidden character.
  if (count > kMax) {
    return Fail(codes::ProjectNameTooLong,
                "the project name is too long: " + std::to_string(count) + " characters (at most " +
                    std::to_string(kMax) + ")",
                {{"count", count}, {"max", kMax}});
  }
  for (size_t i = 0; i < characters->size(); ++i) {
    if (Forbidden((*characters)[i])) {
      // Position is 1-based and counts characters of the trimmed name.
      const auto position = static_cast<int64_t>(i + 1);
      return Fail(codes::ProjectNameForbidden,
                  "the project name may not contain control or text-direction characters (" +
                      CodePoint((*characters)[i]) + " at character " + std::to_string(position) + ")",
                  {{"character", CodePoint((*characters)[i])}, {"position", position}});
    }
  }
  return name;
}

}  // namespace zelk::domain::services
