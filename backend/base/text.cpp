#include "backend/base/text.h"

namespace zelk {

std::string Utf8Prefix(std::string_view text, size_t count) {
  size_t characters = 0;
  size_t i = 0;
  while (i < text.size()) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == count) break;
      ++characters;
    }
    ++i;
  }
  return std::string(text.substr(0, i));
}

}  // namespace zelk
