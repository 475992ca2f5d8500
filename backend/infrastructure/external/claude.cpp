#include "backend/infrastructure/external/claude.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "backend/base/json_writer.h"
#include "backend/infrastructure/external/claude_stream.h"

namespace zelk::infrastructure::external {
namespace {

using domain::external::GenerationResult;
using domain::external::Message;

constexpr const char* kDefaultBaseUrl = "https://api.anthropic.com";

void InitialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* handle = nullptr;
  ClaudeStreamParser parser;
  std::string errorBody;
  bool streaming = false;
  bool decided = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  if (!transfer->decided) {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    transfer->streaming = status == 200;
    transfer->decided = true;
  }
  if (transfer->streaming) {
    // A malformed stream ends the transfer; the parser keeps the error.
    if (!transfer->parser.Feed(std::string_view(data, length))) return 0;
  } else if (transfer->errorBody.size() < (1u << 20)) {
    transfer->errorBody.append(data, length);
  }
  return length;
}

class ClaudeClient final : public domain::external::Client {
 public:
  explicit ClaudeClient(std::shared_ptr<domain::repository::AppSettingsRepository> settings)
      : settings_(std::move(settings)) {}

  Result<GenerationResult> SendMessage(const std::vector<Message>& messages, const std::string& model) override {
    return SendMessageWithSystem(messages, "", model);
  }

  Result<GenerationResult> SendMessageWithSystem(const std::vector<Message>& messages, const std::string& systemPrompt,
                                                 const std::string& model) override {
    auto settings = settings_->Load();
    if (!settings) return FailWrap("failed to load app settings", settings.error());
    if (!settings->has_value() || (*settings)->claude.apiKey.empty()) {
      return Fail("Claude APIキーが設定されていません");
    }
    auto body = BuildClaudeRequestBody(messages, systemPrompt, model);
    if (!body) return Fail(body.error());
    auto base = MessagesApiBaseUrl();
    if (!base) return Fail(base.error());
    std::string url = *base + "/v1/messages";

    InitialiseCurl();
    Transfer transfer;
    transfer.handle = curl_easy_init();
    if (!transfer.handle) return Fail("failed to create HTTP client");
    std::string keyHeader = "x-api-key: " + (*settings)->claude.apiKey;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, keyHeader.c_str());
    headers = curl_slist_append(headers, "anthropic-version: 2023-06-01");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(transfer.handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(transfer.handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(transfer.handle, CURLOPT_POST, 1L);
    curl_easy_setopt(transfer.handle, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(transfer.handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(transfer.handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(transfer.handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(transfer.handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(transfer.handle, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(transfer.handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(transfer.handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(transfer.handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(transfer.handle, CURLOPT_FOLLOWLOCATION, 0L);
    // A stream that stalls for a long time is a broken connection.
    curl_easy_setopt(transfer.handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(transfer.handle, CURLOPT_LOW_SPEED_TIME, 600L);
    CURLcode code = curl_easy_perform(transfer.handle);
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(transfer.handle);

    if (transfer.streaming) {
      auto parsed = transfer.parser.Finish();
      if (!parsed) return parsed;
      if (code != CURLE_OK) return Fail(std::string("read response: ") + curl_easy_strerror(code));
      return parsed;
    }
    if (code != CURLE_OK) return Fail("Post \"" + url + "\": " + curl_easy_strerror(code));
    if (status != 200) {
      return Fail("API request failed with status code: " + std::to_string(status) +
                  " and response: " + transfer.errorBody);
    }
    // 200 with an empty body: an empty answer.
    return GenerationResult{};
  }

 private:
  std::shared_ptr<domain::repository::AppSettingsRepository> settings_;
};

std::string HostOf(const std::string& url, size_t schemeLength) {
  std::string rest = url.substr(schemeLength);
  size_t end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    return close == std::string::npos ? authority : authority.substr(1, close - 1);
  }
  size_t colon = authority.find(':');
  return authority.substr(0, colon);
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  // A dotted IPv4 address in 127.0.0.0/8.
  int octets[4];
  char rest = 0;
  if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &octets[0], &octets[1], &octets[2], &octets[3], &rest) != 4) {
    return false;
  }
  for (int octet : octets) {
    if (octet < 0 || octet > 255) return false;
  }
  return octets[0] == 127;
}

Result<std::string> MessagesApiBaseUrl() {
  const char* configured = std::getenv("ANTHROPIC_BASE_URL");
  std::string base = configured && *configured ? configured : kDefaultBaseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.rfind("https://", 0) == 0) return base;
  if (base.rfind("http://", 0) == 0) {
    if (IsLoopbackHost(HostOf(base, 7))) return base;
    return Fail("ANTHROPIC_BASE_URL must use https:// unless it names a loopback host: " + base);
  }
  return Fail("ANTHROPIC_BASE_URL must be an http(s) address: " + base);
}

Result<std::string> BuildClaudeRequestBody(const std::vector<Message>& messages, const std::string& systemPrompt,
                                           const std::string& model) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["model"] = model;
  nlohmann::ordered_json wire = nlohmann::ordered_json::array();
  for (const auto& message : messages) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["role"] = message.Role;
    item["content"] = message.Content;
    wire.push_back(std::move(item));
  }
  body["messages"] = std::move(wire);
  body["max_tokens"] = 8192;
  body["stream"] = true;
  if (!systemPrompt.empty()) body["system"] = systemPrompt;
  return WriteJson(body, JsonLayout::Compact);
}

std::shared_ptr<domain::external::Client> NewClaudeClient(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository) {
  return std::make_shared<ClaudeClient>(std::move(appSettingsRepository));
}

}  // namespace zelk::infrastructure::external
