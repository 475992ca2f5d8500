/*
 * Derives a per-application machine identifier. Get takes an identity text, either given at
 * construction or read from the first readable, non-blank machine-id file. It uses that text as
 * the HMAC-SHA256 key over the application id and returns the digest as lowercase hex. Without a
 * given identity, the file is read again on every call, so a read failure is reported by Get
 * rather than at construction.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <optional>

#include "backend/base/file.h"

#include "backend/infrastructure/system/system_services.h"

namespace zelk::infrastructure::system {
namespace {

Result<std::string> ReadMachineIdentity() {
  // Files are tried in this order; an unreadable file, or one that is blank after trimming, falls
  // through to the next.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    auto text = ReadWholeFile(path);
    if (!text) continue;
    std::string value = std::move(*text);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.erase(0, 1);
    if (!value.empty()) return value;
  }
  return Fail("machine id not found: neither /etc/machine-id nor /var/lib/dbus/machine-id can be read");
}

class MachineID final : public domain::system::IMachineID {
 public:
  explicit MachineID(std::optional<std::string> identity) : identity_(std::move(identity)) {}

  Result<std::string> Get(const std::string& appId) override {
    std::string identity;
    if (identity_) {
      identity = *identity_;
    } else {
      auto read = ReadMachineIdentity();
      if (!read) return read;
      identity = *read;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), identity.data(), static_cast<int>(identity.size()),
              reinterpret_cast<const unsigned char*>(appId.data()), appId.size(), digest, &length)) {
      return Fail("HMAC failed");
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each digest byte becomes two hex digits, high nibble first, so SHA-256's 32 bytes give a
    // 64-character string.
    for (unsigned int i = 0; i < length; ++i) {
      hex.push_back(kHex[digest[i] >> 4]);
      hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
  }

 private:
  std::optional<std::string> identity_;
};

}  // namespace

std::shared_ptr<domain::system::IMachineID> NewMachineID() { return std::make_shared<MachineID>(std::nullopt); }

std::shared_ptr<domain::system::IMachineID> NewMachineIDFromText(std::string machineIdentity) {
  return std::make_shared<MachineID>(std::move(machineIdentity));
}

}  // namespace zelk::infrastructure::system
