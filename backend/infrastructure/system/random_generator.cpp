/*
 * Fills a caller's buffer from OpenSSL's RAND_bytes and returns the byte count. On failure it
 * returns an error carrying OpenSSL's text for the earliest queued error code.
 */
#include <openssl/err.h>
#include <openssl/rand.h>

#include "backend/infrastructure/system/system_services.h"

namespace zelk::infrastructure::system {
namespace {
class RandomGenerator final : public domain::system::IRandomGenerator {
 public:
  Result<size_t> Read(uint8_t* buffer, size_t size) override {
    if (RAND_bytes(buffer, static_cast<int>(size)) != 1) {
      char text[256];
      ERR_error_string_n(ERR_get_error(), text, sizeof text);
      return Fail(std::string("random source failed: ") + text);
    }
    return size;
  }
};
}  // namespace

std::shared_ptr<domain::system::IRandomGenerator> NewRandomGenerator() { return std::make_shared<RandomGenerator>(); }

}  // namespace zelk::infrastructure::system
