/*
 * Talks to an OpenAI-style speech server to list its voices and to voice one line of text as a WAV
 * recording. Each call first asks the Source function for the server settings. A client from
 * NewSpeechServerClient therefore follows the stored settings, while one from
 * NewSpeechServerClientFor keeps one fixed, normalised configuration. Requests go through
 * GetFromModel and PostToModel with any key as a Bearer header. Outcomes become specific error
 * codes in a fixed order: transport failure, refused key, HTTP status, then the recording's
 * contents.
 */
#include "backend/infrastructure/external/speech_server_client.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "backend/base/json_parse.h"
#include "backend/base/log.h"
#include "backend/domain/services/model_settings.h"
#include "backend/infrastructure/external/model_transport.h"

namespace zelk::infrastructure::external {
namespace {

using domain::models::SpeechServerConfig;

// The longest recording a server may send for one line.
constexpr size_t kMaxSpeechBytes = 64u << 20;
constexpr long kSpeechTimeoutSeconds = 120;
constexpr long kVoicesTimeoutSeconds = 15;

// A RIFF/WAVE header: what was asked for, and what zelk can measure and mix.
bool LooksLikeWav(const std::string& bytes) {
  // 44 bytes is the size of a canonical WAV header; the test reads only the "RIFF" tag at offset 0
  // and "WAVE" at offset 8, not the chunks after them.
  return bytes.size() >= 44 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0;
}

class SpeechServerClientImpl final : public domain::external::SpeechServerClient {
 public:
  using Source = std::function<Result<std::optional<SpeechServerConfig>>()>;
  explicit SpeechServerClientImpl(Source source) : source_(std::move(source)) {}

  bool Configured() override {
    auto server = source_();
    // A settings load that fails counts as not configured, the same as no server being set.
    return server && server->has_value();
  }

  Result<std::vector<std::string>> Voices() override {
    auto server = ZELK_TRY(configured());
    // The key flag is set whenever a key exists, so a keyed server must be https or on this
    // computer.
    auto answer = ZELK_TRY(GetFromModel(server.baseUrl + "/audio/voices", headers(server, false),
                                        !server.apiKey.empty(), kVoicesTimeoutSeconds));
    // The transport failure is checked first: with no answer the status is 0 and would otherwise
    // fall through to an empty list.
    ZELK_TRY(reached(server, answer));
    if (answer.status == 401 || answer.status == 403) return unauthorized(server, answer.status);
    // Many servers list no voices: the user types one.
    if (answer.status != 200) return std::vector<std::string>{};
    auto parsed = ParseJson(answer.errorBody);
    if (!parsed) return std::vector<std::string>{};
    // {"voices": ["alloy", …]} or [{"id"|"name": …}, …] or {"voices": [{…}]}.
    const nlohmann::json* list = &*parsed;
    if (parsed->is_object() && parsed->contains("voices")) list = &(*parsed)["voices"];
    // When both "voices" and "data" are present, "data" wins because it is tested last.
    if (parsed->is_object() && parsed->contains("data")) list = &(*parsed)["data"];
    std::vector<std::string> voices;
    if (!list->is_array()) return voices;
    for (const auto& item : *list) {
      std::string name;
      if (item.is_string()) name = item.get<std::string>();
      // An object gives the first of id, voice_id and name that holds a non-empty string:
      // {"voice_id": "bella", "name": "Bella"} yields "bella".
      for (const char* key : {"id", "voice_id", "name"}) {
        if (name.empty() && item.is_object() && item.contains(key) && item[key].is_string()) {
          name = item[key].get<std::string>();
        }
      }
      // Duplicates are dropped and the first-seen order is kept.
      if (!name.empty() && std::find(voices.begin(), voices.end(), name) == voices.end()) voices.push_back(name);
    }
    return voices;
  }

  Result<std::string> Speech(const std::string& text, const std::string& voice, double speed) override {
    auto server = ZELK_TRY(configured());
    // An empty model in the settings becomes "tts-1"; voice and speed are passed on as given.
    nlohmann::json body = {{"model", server.model.empty() ? "tts-1" : server.model},
                           {"input", text},
                           {"voice", voice},
                           {"response_format", "wav"},
                           {"speed", speed}};
    std::string wav;
    bool tooLong = false;
    ModelPost post{.url = server.baseUrl + "/audio/speech",
                   .headers = headers(server, true),
                   .carriesKey = !server.apiKey.empty(),
                   .body = body.dump(),
                   .timeoutSeconds = kSpeechTimeoutSeconds,
                   .onStream = [&](std::string_view data) -> Status {
                     // The limit is tested before appending, so the recording never holds more
                     // than 64 MiB; the failing Status ends the transfer.
                     if (wav.size() + data.size() > kMaxSpeechBytes) {
                       tooLong = true;
                       return Fail("the recording is larger than " + std::to_string(kMaxSpeechBytes >> 20) + " MiB");
                     }
                     wav.append(data);
                     return Ok();
                   }};
    auto answer = ZELK_TRY(PostToModel(post));
    // This comes before reached() because the cut-off transfer reports sent as false, which would
    // otherwise read as an unreachable server.
    if (tooLong) {
      return Fail(codes::SpeechInvalidAudio, "the speech server's recording of one line is too large",
                  {{"message", "larger than 64 MiB"}});
    }
    ZELK_TRY(reached(server, answer));
    if (answer.status == 401 || answer.status == 403) return unauthorized(server, answer.status);
    if (answer.status != 200) {
      // Only the first 500 bytes of the server's answer go into the messages below.
      const std::string said = answer.errorBody.substr(0, 500);
      // Servers refuse a voice they lack with 400/404/422 and name it.
      std::string lowered = said;
      std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
      // Example: a 404 whose body says "Voice 'x' not found" is an unknown voice, while a 404
      // saying "Not Found" falls through to SpeechNotAnEngine.
      if ((answer.status == 400 || answer.status == 404 || answer.status == 422) &&
          lowered.find("voice") != std::string::npos) {
        return Fail(codes::SpeechUnknownVoice,
                    "the speech server at " + server.baseUrl + " has no voice \"" + voice + "\": " + said,
                    {{"label", ""}, {"voice", voice}, {"server", server.baseUrl}});
      }
      if (answer.status == 404 || answer.status == 405) {
        return Fail(codes::SpeechNotAnEngine,
                    "the program at " + server.baseUrl + " does not serve /audio/speech (status " +
                        std::to_string(answer.status) + ")",
                    where(server, answer.status));
      }
      return Fail(codes::SpeechFailed,
                  "the speech server could not voice the line (status " + std::to_string(answer.status) + "): " + said,
                  {{"status", int64_t{answer.status}}, {"message", said}});
    }
    // A 200 that is not WAV, such as an HTML page or an MP3, means the program at the address is
    // not the expected speech server.
    if (!LooksLikeWav(wav)) {
      return Fail(codes::SpeechNotAnEngine,
                  "the program at " + server.baseUrl + " did not answer a WAV recording",
                  where(server, answer.status));
    }
    return wav;
  }

 private:
  Result<SpeechServerConfig> configured() {
    auto server = ZELK_TRY(source_());
    if (!server) return Fail(codes::SpeechNotConfigured, "no speech server is set");
    return *server;
  }

  static std::vector<std::string> headers(const SpeechServerConfig& server, bool json) {
    std::vector<std::string> list;
    if (json) list.push_back("Content-Type: application/json");
    if (!server.apiKey.empty()) list.push_back("Authorization: Bearer " + server.apiKey);
    return list;
  }

  static ErrorValues where(const SpeechServerConfig& server, long status) {
    auto parsed = domain::services::ParseServerAddress(server.baseUrl);
    std::string port;
    // The port is the text between the leading ':' of rest and the first '/': ":8880/v1" gives
    // "8880", ":8880" gives "8880" because substr stops at the end, and "/v1" gives an empty port.
    if (parsed && parsed->rest.size() > 1 && parsed->rest.front() == ':') {
      port = parsed->rest.substr(1, parsed->rest.find('/') - 1);
    }
    // When the address cannot be parsed, the raw base URL is reported as the host.
    return {{"host", parsed ? parsed->host : server.baseUrl},
            {"port", port},
            {"status", int64_t{status}},
            {"server", server.baseUrl}};
  }

  static Status reached(const SpeechServerConfig& server, const ModelPostOutcome& answer) {
    if (answer.sent) return Ok();
    // Status 0 records that no HTTP answer arrived.
    ErrorValues values = where(server, 0);
    values.push_back({"message", answer.transportError});
    return Fail(codes::SpeechUnreachable,
                "the speech server at " + server.baseUrl + " could not be reached: " + answer.transportError,
                values);
  }

  static std::unexpected<Error> unauthorized(const SpeechServerConfig& server, long status) {
    return Fail(codes::SpeechUnauthorized,
                "the speech server at " + server.baseUrl + " refused the key (status " + std::to_string(status) + ")",
                {{"server", server.baseUrl}, {"status", int64_t{status}}});
  }

  Source source_;
};

}  // namespace

std::shared_ptr<domain::external::SpeechServerClient> NewSpeechServerClient(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository) {
  return std::make_shared<SpeechServerClientImpl>(
      [settings = std::move(appSettingsRepository)]() -> Result<std::optional<SpeechServerConfig>> {
        // Settings that load as empty mean no speech server rather than an error; a load failure
        // is passed on.
        auto loaded = ZELK_TRY(settings->Load());
        if (!loaded) return std::optional<SpeechServerConfig>();
        return loaded->speechServer;
      });
}

std::shared_ptr<domain::external::SpeechServerClient> NewSpeechServerClientFor(SpeechServerConfig server) {
  // Normalised once here and copied into the lambda, so every call sees the same configuration.
  std::optional<SpeechServerConfig> normal = std::move(server);
  domain::services::NormalizeSpeechServer(normal);
  return std::make_shared<SpeechServerClientImpl>(
      [normal]() -> Result<std::optional<SpeechServerConfig>> { return normal; });
}

}  // namespace zelk::infrastructure::external
