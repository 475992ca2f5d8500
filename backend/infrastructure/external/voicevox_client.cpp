/*
 * Talks to a VOICEVOX engine over plain HTTP with libcurl, reading the engine's address from the
 * application settings on each call. Each public method first gets the base URL from address(),
 * which checks the host and port. It then sends one request through reach(), which wraps a
 * transport failure as SpeechUnreachable, and request() does the libcurl work and hands back the
 * status and the whole body. A status other than 200 becomes an error in the caller. The body that
 * AudioQuery returns is the one Synthesis sends.
 */
#include "backend/infrastructure/external/voicevox_client.h"

#include <curl/curl.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "backend/base/json_parse.h"
#include "backend/base/log.h"

namespace zelk::infrastructure::external {
namespace {

// The libcurl write callback appends each chunk to the string set as WRITEDATA. It returns the
// full byte count because any other count makes libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct Answer {
  // Filled in after the transfer; it stays 0 if no response code could be read.
  long status = 0;
  std::string body;
};

class VoiceVoxClientImpl final : public domain::external::VoiceVoxClient {
 public:
  VoiceVoxClientImpl(std::shared_ptr<domain::repository::AppSettingsRepository> settings,
                     std::chrono::milliseconds timeLimit)
      : settings_(std::move(settings)), timeLimit_(timeLimit) {}

  // One bad entry fails the whole list with SpeechNotAnEngine: each voice needs a string name and
  // a styles array, and each style an integer id. A speaker_uuid that is not a string is ignored,
  // and a style without a name gets "".
  Result<std::vector<domain::external::Voice>> Speakers() override {
    auto engine =
        ZELK_TRY(address("the VOICEVOX host is not set: the list of voices is not fetched"));
    auto answer = ZELK_TRY(reach(engine, "/speakers", nullptr, Method::Get));
    // Attached to every not-an-engine error below, so the HTTP status shows even when it was the
    // body that was wrong.
    const ErrorValues where{{"host", engine.host}, {"port", engine.port}, {"status", int64_t{answer.status}}};
    auto notAnEngine = [&](const std::string& why) {
      return Fail(codes::SpeechNotAnEngine,
                  "the program at " + engine.base + " does not answer as a VOICEVOX engine: " + why, where);
    };
    if (answer.status != 200) return notAnEngine("GET /speakers answered status " + std::to_string(answer.status));
    auto parsed = ParseJson(answer.body);
    if (!parsed || !parsed->is_array()) return notAnEngine("GET /speakers did not answer a list of voices");
    std::vector<domain::external::Voice> voices;
    for (const auto& speaker : *parsed) {
      if (!speaker.is_object() || !speaker.contains("name") || !speaker["name"].is_string() ||
          !speaker.contains("styles") || !speaker["styles"].is_array()) {
        return notAnEngine("a voice without a name or styles");
      }
      domain::external::Voice voice{.name = speaker["name"].get<std::string>()};
      if (speaker.contains("speaker_uuid") && speaker["speaker_uuid"].is_string()) {
        voice.speakerUuid = speaker["speaker_uuid"].get<std::string>();
      }
      for (const auto& style : speaker["styles"]) {
        if (!style.is_object() || !style.contains("id") || !style["id"].is_number_integer()) {
          return notAnEngine("a style without an id");
        }
        voice.styles.push_back({.name = style.value("name", ""), .id = style["id"].get<int64_t>()});
      }
      voices.push_back(std::move(voice));
    }
    return voices;
  }

  Result<std::string> AudioQuery(const std::string& text, int speakerId) override {
    auto engine =
        ZELK_TRY(address("VoiceVoxホストが設定されていないため、音声クエリ生成をスキップします"));
    // The speaker and text go in the query string. For example, "a b&c" becomes "a+b%26c", so the
    // text cannot add parameters of its own.
    std::string query = "speaker=" + std::to_string(speakerId) + "&text=" + QueryEscape(text);
    auto answer = ZELK_TRY(reach(engine, "/audio_query?" + query, nullptr));
    if (answer.status != 200) {
      return Fail(codes::SpeechFailed,
                  "音声クエリ生成に失敗しました (" + engine.base + ", status: " + std::to_string(answer.status) +
                      "): " + answer.body,
                  {{"status", int64_t{answer.status}}, {"message", answer.body}});
    }
    return answer.body;
  }

  Result<std::string> Synthesis(const std::string& audioQuery, int speakerId) override {
    auto engine =
        ZELK_TRY(address("VoiceVoxホストが設定されていないため、音声合成をスキップします"));
    // The query JSON from AudioQuery is posted unchanged as the body. The answer body is returned
    // exactly as the engine sent it.
    auto answer = ZELK_TRY(reach(engine, "/synthesis?speaker=" + std::to_string(speakerId), &audioQuery));
    if (answer.status != 200) {
      return Fail(codes::SpeechFailed,
                  "音声合成に失敗しました (" + engine.base + ", status: " + std::to_string(answer.status) +
                      "): " + answer.body,
                  {{"status", int64_t{answer.status}}, {"message", answer.body}});
    }
    return answer.body;
  }

 private:
  // The engine's address as the settings give it.
  struct Engine {
    std::string base;  // "http://host:port"
    std::string host;
    int64_t port = 0;
  };

  enum class Method { Get, Post };

  // One request to the engine; a failure to reach it names the engine.
  Result<Answer> reach(const Engine& engine, const std::string& path, const std::string* body,
                       Method method = Method::Post) {
    // A failed request keeps the transport error as the cause and adds the host, port and its text
    // to the error.
    auto answer = request(engine.base + path, body, method);
    if (!answer) {
      return std::unexpected(WrapCoded(codes::SpeechUnreachable, "VoiceVoxエンジンへの接続に失敗しました (" + engine.base + ")",
                                       answer.error(),
                                       {{"host", engine.host}, {"port", engine.port}, {"message", answer.error().Text()}}));
    }
    return answer;
  }

  // The settings are loaded on each call, so a changed host applies to the next request. Settings
  // that are absent count as an empty host: the caller's warning is logged and SpeechNotConfigured
  // is returned. The host and port are validated before they are pasted into the URL.
  Result<Engine> address(const char* emptyHostWarning) {
    auto settings = ZELK_TRY_WRAP(settings_->Load(), codes::SpeechSettingsUnreadable,
                                  "アプリケーション設定の読み込みに失敗しました");
    std::string host = settings.has_value() ? settings->voicevox.host : "";
    int64_t port = settings.has_value() ? settings->voicevox.port : 0;
    if (host.empty()) {
      Log(LogLevel::Warning, emptyHostWarning);
      return Fail(codes::SpeechNotConfigured, "VoiceVoxホストが設定されていません");
    }
    const ErrorValues where{{"host", host}, {"port", port}};
    if (!IsValidEngineHost(host)) {
      return std::unexpected(WrapCoded(codes::SpeechInvalidAddress, "リクエスト作成に失敗しました",
                                       Error("invalid host: \"" + host + "\""), where));
    }
    if (port < 0 || port > 65535) {
      return std::unexpected(WrapCoded(codes::SpeechInvalidAddress, "リクエスト作成に失敗しました",
                                       Error("invalid port: " + std::to_string(port)), where));
    }
    return Engine{"http://" + host + ":" + std::to_string(port), host, port};
  }

  Result<Answer> request(const std::string& url, const std::string* body, Method method) {
    // call_once makes curl_global_init run a single time for the process, even when several
    // threads make requests at once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* handle = curl_easy_init();
    if (!handle) return Fail("failed to create HTTP client");
    Answer answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // An empty "Expect:" header stops libcurl from sending Expect: 100-continue on larger POST
    // bodies and waiting for the reply to it.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    if (method == Method::Post) {
      curl_easy_setopt(handle, CURLOPT_POST, 1L);
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body ? body->c_str() : "");
      // Giving the size explicitly sends exactly the string's bytes. With no body, an empty POST
      // is sent.
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
    // libcurl must not use signals for its timeouts, which would not work across threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit_.count()));
    // Only http is allowed and redirects are not followed, so a request can reach only the address
    // that address() built.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    CURLcode code = curl_easy_perform(handle);
    // The status is read even when perform failed; that failure still returns an error below and
    // discards it.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    if (code != CURLE_OK) {
      return Fail((method == Method::Post ? "Post \"" : "Get \"") + url + "\": " + curl_easy_strerror(code));
    }
    return answer;
  }

  std::shared_ptr<domain::repository::AppSettingsRepository> settings_;
  std::chrono::milliseconds timeLimit_;
};

}  // namespace

// Bytes in [A-Za-z0-9-_.~] are kept and a space becomes '+'. Every other byte, including each byte
// of a multi-byte UTF-8 character, becomes %XX in uppercase hex. For example, bytes C3 A9 become
// "%C3%A9".
std::string QueryEscape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High nibble first, then low: '&' (0x26) gives "%26".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// The bracketed form needs at least 4 characters, with only hex digits, ':' and '.' between the
// brackets, so "[::1]" passes. The plain form allows only letters, digits, '-' and '.', and must
// not start with '.' or '-'. Both forms are capped at 253 characters.
bool IsValidEngineHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 4) return false;
    for (size_t i = 1; i + 1 < host.size(); ++i) {
      char c = host[i];
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    }
    return true;
  }
  for (char c : host) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return false;
  }
  return host.front() != '.' && host.front() != '-';
}

std::shared_ptr<domain::external::VoiceVoxClient> NewVoiceVoxClient(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository,
    std::chrono::milliseconds timeLimit) {
  return std::make_shared<VoiceVoxClientImpl>(std::move(appSettingsRepository), timeLimit);
}

}  // namespace zelk::infrastructure::external
