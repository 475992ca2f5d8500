// Parses arbitrary bytes as a .env file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backend/base/dotenv.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t entries = 0;
  zelk::ParseDotEnv(text, [&](const std::string& name, const std::string& value) {
    ++entries;
    // Every name can be passed to setenv: not empty, no "=", no line break.
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK(name.find_first_of("=\n\0", 0, 3) == std::string::npos);
    FUZZ_CHECK(value.size() <= text.size());
  });
  FUZZ_CHECK(entries <= text.size());
  return 0;
}
