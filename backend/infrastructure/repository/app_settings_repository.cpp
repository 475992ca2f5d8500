/*
 * The application's settings live as JSON in app-settings.json under the application data path.
 * Load reads and decodes that file and then decrypts the API keys; Save encrypts them in a copy
 * and writes the file atomically with mode 0600. Each key is sealed with AES-256-GCM under a key
 * derived from the machine ID and kAppSecret. It is stored as base64 of nonce, ciphertext and tag,
 * and an empty key is stored as an empty string.
 */
#include "backend/infrastructure/repository/app_settings_repository.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <filesystem>

#include "backend/base/base64.h"
#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/paths.h"
#include "backend/domain/models/json_codec.h"
#include "zelk/app_secret.h"

using zelk::infrastructure::kAppSecret;

namespace zelk::infrastructure::repository {
namespace {

using domain::models::AppSettingsData;

// The GCM nonce is 12 bytes and leads the stored bytes. A fresh random nonce is drawn for each
// encryption.
constexpr size_t kNonceSize = 12;
// The 16-byte authentication tag ends the stored bytes.
constexpr size_t kTagSize = 16;

// Frees the OpenSSL context on every return. Allocation may fail, so callers test context for null
// before use.
struct CipherContext {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(context); }
};

class AppSettingsRepositoryImpl final : public domain::repository::AppSettingsRepository {
 public:
  AppSettingsRepositoryImpl(std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider,
                            std::shared_ptr<domain::system::IMachineID> machineID,
                            std::shared_ptr<domain::system::IRandomGenerator> randomGenerator)
      : userDataProvider_(std::move(userDataProvider)),
        machineID_(std::move(machineID)),
        randomGenerator_(std::move(randomGenerator)) {}

  // A missing file is not an error: it yields an empty optional.
  Result<std::optional<AppSettingsData>> Load() override {
    auto path = ZELK_TRY(getAppSettingsFilePath());
    if (IsNotExist(path)) return std::optional<AppSettingsData>();
    auto bytes = ZELK_TRY_WRAP(ReadWholeFile(path), "failed to read app settings file " + path);
    auto settings = ZELK_TRY_WRAP(domain::models::DecodeJson<AppSettingsData>(bytes),
                                  "failed to unmarshal app settings data");
    // decryptSecret turns an empty stored value into an empty key. The speech server's key is
    // decrypted only when that section exists and holds a key.
    settings.claude.apiKey =
        ZELK_TRY_WRAP(decryptSecret(settings.claude.apiKey), "failed to decrypt API key");
    if (settings.speechServer && !settings.speechServer->apiKey.empty()) {
      settings.speechServer->apiKey = ZELK_TRY_WRAP(decryptSecret(settings.speechServer->apiKey),
                                                    "failed to decrypt the speech server's key");
    }
    return std::optional<AppSettingsData>(std::move(settings));
  }

  Status Save(const AppSettingsData& settings) override {
    auto path = ZELK_TRY(getAppSettingsFilePath());
    std::string folder = path.substr(0, path.find_last_of('/'));
    ZELK_TRY_WRAP(MakeFolders(folder), "failed to create app settings directory");
    // The settings are copied, so the caller's object keeps its plain keys.
    auto sealed = ZELK_TRY_WRAP(encryptSecret(settings.claude.apiKey), "failed to encrypt API key");
    AppSettingsData copy = settings;
    copy.claude.apiKey = std::move(sealed);
    if (copy.speechServer && !copy.speechServer->apiKey.empty()) {
      copy.speechServer->apiKey = ZELK_TRY_WRAP(encryptSecret(copy.speechServer->apiKey),
                                                "failed to encrypt the speech server's key");
    }
    auto text =
        ZELK_TRY_WRAP(domain::models::EncodeJson(copy), "failed to marshal app settings data");
    ZELK_TRY_WRAP(WriteFileAtomically(path, text, 0600),
                  "failed to write app settings file " + path);
    return Ok();
  }

 private:
  Result<std::string> getAppSettingsFilePath() {
    auto application =
        ZELK_TRY_WRAP(userDataProvider_->GetApplicationPath(), "failed to get user data path");
    return JoinPath(application, "app-settings.json");
  }

  // The SHA-256 digest is 32 bytes, the key size AES-256 needs. Only the same machine ID
  // reproduces the key, so the stored keys decrypt only where that ID is returned again.
  Result<std::string> generateEncryptionKey() {
    auto machine = ZELK_TRY_WRAP(machineID_->Get("zelk-app"), "failed to get machine ID");
    std::string material = machine + kAppSecret;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
  }

  // For a 5-byte key the sealed bytes are 12 + 5 + 16 = 33, stored as 44 base64 characters.
  Result<std::string> encryptSecret(const std::string& plain) {
    if (plain.empty()) return std::string();
    auto key = ZELK_TRY(generateEncryptionKey());
    CipherContext cipher;
    if (!cipher.context) return FailWrap("failed to create cipher", Error("out of memory"));
    // The cipher is chosen and the nonce length set first, because the length must be known before
    // the nonce is given in the second init.
    if (EVP_EncryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1) {
      return FailWrap("failed to create GCM", Error("cipher setup failed"));
    }
    std::string out(kNonceSize, '\0');
    auto filled =
        ZELK_TRY_WRAP(randomGenerator_->Read(reinterpret_cast<uint8_t*>(out.data()), kNonceSize),
                      "failed to generate nonce");
    // A short random read would leave zero bytes in the nonce, so it is refused.
    if (filled != kNonceSize)
      return FailWrap("failed to generate nonce", Error("short random read"));
    if (EVP_EncryptInit_ex(cipher.context, nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(out.data())) != 1) {
      return FailWrap("failed to create GCM", Error("cipher key setup failed"));
    }
    // GCM produces ciphertext exactly as long as the plaintext.
    std::string sealed(plain.size(), '\0');
    int length = 0;
    if (EVP_EncryptUpdate(cipher.context, reinterpret_cast<unsigned char*>(sealed.data()), &length,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1) {
      return Fail("encryption failed");
    }
    int final_length = 0;
    // GCM writes nothing more here, but the call finishes the message so the tag can be read.
    EVP_EncryptFinal_ex(cipher.context, reinterpret_cast<unsigned char*>(sealed.data()) + length, &final_length);
    unsigned char tag[kTagSize];
    EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_GET_TAG, kTagSize, tag);
    out += sealed;
    out.append(reinterpret_cast<char*>(tag), kTagSize);
    return Base64Encode(out);
  }

  Result<std::string> decryptSecret(const std::string& stored) {
    if (stored.empty()) return std::string();
    auto key = ZELK_TRY(generateEncryptionKey());
    auto bytes = ZELK_TRY_WRAP(Base64Decode(stored), "failed to decode base64");
    CipherContext cipher;
    if (!cipher.context) return FailWrap("failed to create cipher", Error("out of memory"));
    if (EVP_DecryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1) {
      return FailWrap("failed to create GCM", Error("cipher setup failed"));
    }
    // Under 12 bytes is reported as too short. Between 12 and 27 bytes, for example 20, there is
    // no room for a tag and it fails as an authentication error; exactly 28 bytes holds an empty
    // key that must still authenticate.
    if (bytes.size() < kNonceSize) return Fail("ciphertext too short");
    const Error authentication("cipher: message authentication failed");
    if (bytes.size() < kNonceSize + kTagSize) return FailWrap("failed to decrypt", authentication);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (EVP_DecryptInit_ex(cipher.context, nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), data) != 1) {
      return FailWrap("failed to create GCM", Error("cipher key setup failed"));
    }
    size_t sealed_size = bytes.size() - kNonceSize - kTagSize;
    std::string plain(sealed_size, '\0');
    int length = 0;
    if (EVP_DecryptUpdate(cipher.context, reinterpret_cast<unsigned char*>(plain.data()), &length, data + kNonceSize,
                          static_cast<int>(sealed_size)) != 1) {
      return FailWrap("failed to decrypt", authentication);
    }
    std::string tag(bytes.data() + kNonceSize + sealed_size, kTagSize);
    // The expected tag must be set before the final call, which checks it. A wrong machine key or
    // altered bytes make that call fail and no plaintext is returned.
    EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data());
    int final_length = 0;
    if (EVP_DecryptFinal_ex(cipher.context, reinterpret_cast<unsigned char*>(plain.data()) + length, &final_length) != 1) {
      return FailWrap("failed to decrypt", authentication);
    }
    return plain;
  }

  std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider_;
  std::shared_ptr<domain::system::IMachineID> machineID_;
  std::shared_ptr<domain::system::IRandomGenerator> randomGenerator_;
};

}  // namespace

// Builds the repository from its three providers. They are used only when settings are loaded or
// saved.
std::shared_ptr<domain::repository::AppSettingsRepository> NewAppSettingsRepository(
    std::shared_ptr<domain::services::UserDataDirectoryProvider> userDataProvider,
    std::shared_ptr<domain::system::IMachineID> machineID,
    std::shared_ptr<domain::system::IRandomGenerator> randomGenerator) {
  return std::make_shared<AppSettingsRepositoryImpl>(std::move(userDataProvider), std::move(machineID),
                                                     std::move(randomGenerator));
}

}  // namespace zelk::infrastructure::repository
