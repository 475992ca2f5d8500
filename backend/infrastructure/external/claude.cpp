/*
 * Sends conversations to a language model and tests or lists a configured server, using either
 * Anthropic's Messages API or an OpenAI-compatible chat-completions API. ExchangeWithModel picks
 * the dialect from the settings and builds a streaming JSON body. Post sends it through
 * PostToModel and feeds the matching stream parser as bytes arrive, returning an Exchange with the
 * transport outcome and, if the answer streamed, the parsed result. AnswerOf, TestModelConnection
 * and ListModels each turn an outcome into a result or a coded error; StatusError classifies
 * answers other than 200 by their status and body. ModelClient reads the settings on every call
 * and applies the configured time limit.
 */
#include "backend/infrastructure/external/claude.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "backend/base/json_parse.h"
#include "backend/base/json_writer.h"
#include "backend/domain/services/model_settings.h"
#include "backend/infrastructure/external/chat_completions_stream.h"
#include "backend/infrastructure/external/claude_stream.h"
#include "backend/infrastructure/external/model_transport.h"

namespace zelk::infrastructure::external {
namespace {

using domain::external::GenerationResult;
using domain::external::Message;
using domain::models::ModelConfig;
namespace services = domain::services;

struct SendOptions {
  // Sent as max_tokens; the connection test lowers it to 16.
  int maxTokens = 8192;
  long timeoutSeconds = 0;
};

// One request and what came back: the transport's outcome and, for a 200
// answer, the parsed stream.
struct Exchange {
  std::string url;
  ModelPostOutcome outcome;
  // Defaults to an empty result, so an exchange that never streamed reads as an empty answer.
  Result<GenerationResult> parsed = GenerationResult{};
};

// Declared here because the definitions come further down.
std::string ServerMessage(const std::string& body);
bool MentionsModel(const std::string& body);

// The fault of an answer with another status than 200, by what the server said.
Error StatusError(long status, const std::string& body, std::string text) {
  const std::string message = ServerMessage(body);
  const ErrorValues values{{"status", int64_t{status}}, {"message", message}};
  // Checked in this order: authorisation, then an unknown model, then rate limiting, then overload
  // (status 529 or the word in the body), and anything else. For example, a 400 whose body
  // mentions "model" gives ModelUnknownModel, and a 503 whose body says "overloaded" gives
  // ModelOverloaded.
  if (status == 401 || status == 403) return Error(codes::ModelUnauthorized, std::move(text), values);
  // A model name the server does not know: its own words say "model".
  if ((status == 404 || status == 400) && MentionsModel(body)) {
    return Error(codes::ModelUnknownModel, std::move(text), {{"model", ""}, {"message", message}});
  }
  if (status == 429) return Error(codes::ModelRateLimited, std::move(text), values);
  if (status == 529 || body.find("overloaded") != std::string::npos) {
    return Error(codes::ModelOverloaded, std::move(text), {{"message", message}});
  }
  return Error(codes::ModelHttpError, std::move(text), values);
}

// The answer of an exchange as the callers see it; `limitSeconds` is the
// time the request was given.
Result<GenerationResult> AnswerOf(const Exchange& exchange, long limitSeconds = 0) {
  const auto& outcome = exchange.outcome;
  // A timeout is reported as such only when a limit was given; otherwise the outcome is judged
  // like any other.
  if (outcome.timedOut && limitSeconds > 0) {
    return Fail(codes::ModelTimedOut,
                "the model gave no complete answer within " + std::to_string(limitSeconds) + " s: " + exchange.url,
                {{"url", exchange.url}, {"seconds", int64_t{limitSeconds}}});
  }
  // For a streamed answer, a parser error comes first. A transport failure after streaming began
  // is reported next, as ModelUnreachable. Otherwise the parsed answer is returned.
  if (outcome.streamed) {
    if (!exchange.parsed) return exchange.parsed;
    if (!outcome.sent) {
      return Fail(codes::ModelUnreachable, "read response: " + outcome.transportError,
                  {{"url", exchange.url}, {"message", outcome.transportError}});
    }
    return exchange.parsed;
  }
  if (!outcome.sent) {
    return Fail(outcome.refused ? codes::ModelConnectionRefused : codes::ModelUnreachable,
                "Post \"" + exchange.url + "\": " + outcome.transportError,
                {{"url", exchange.url}, {"message", outcome.transportError}});
  }
  // For a non-200 answer, the server's body is kept both in the message and for classification.
  if (outcome.status != 200) {
    return Fail(StatusError(outcome.status, outcome.errorBody,
                            "API request failed with status code: " + std::to_string(outcome.status) +
                                " and response: " + outcome.errorBody));
  }
  // 200 with an empty body: an empty answer.
  return GenerationResult{};
}

// post is taken by value and given the URL and a stream callback that forwards each block of bytes
// to the parser and returns its status. The parser is captured by reference; it belongs to the
// caller and outlives the PostToModel call. Finish is called only when the answer streamed.
template <class Parser>
Result<Exchange> Post(ModelPost post, Parser& parser, const std::string& url) {
  post.url = url;
  post.onStream = [&parser](std::string_view bytes) { return parser.Feed(bytes); };
  auto outcome = ZELK_TRY(PostToModel(post));
  Exchange exchange{url, std::move(outcome)};
  if (exchange.outcome.streamed) exchange.parsed = parser.Finish();
  return exchange;
}

Result<Exchange> ExchangeWithMessagesApi(const ModelConfig& config, const std::vector<Message>& messages,
                                         const std::string& systemPrompt, const std::string& model,
                                         const SendOptions& options) {
  auto body = ZELK_TRY(BuildClaudeRequestBody(messages, systemPrompt, model, options.maxTokens));
  // The base URL may come from the environment (see MessagesApiBaseUrl), and "/v1/messages" is
  // appended to it.
  auto base = ZELK_TRY(MessagesApiBaseUrl(config.baseUrl));
  ClaudeStreamParser parser;
  return Post({.headers = {"x-api-key: " + config.apiKey, "anthropic-version: 2023-06-01",
                           "Content-Type: application/json"},
               .carriesKey = true,
               .body = std::move(body),
               .timeoutSeconds = options.timeoutSeconds},
              parser, base + "/v1/messages");
}

Result<Exchange> ExchangeWithChatCompletions(const ModelConfig& config, const std::vector<Message>& messages,
                                             const std::string& systemPrompt, const std::string& model,
                                             const SendOptions& options) {
  auto body =
      ZELK_TRY(BuildChatCompletionsRequestBody(messages, systemPrompt, model, options.maxTokens));
  // The address check is told whether a key will travel with the request.
  ZELK_TRY(services::CheckServerAddress(config.baseUrl, !config.apiKey.empty()));
  std::vector<std::string> headers{"Content-Type: application/json"};
  // The key is optional for a local server, and goes nowhere but this header.
  if (!config.apiKey.empty()) headers.push_back("Authorization: Bearer " + config.apiKey);
  ChatCompletionsStreamParser parser;
  return Post({.headers = std::move(headers),
               .carriesKey = !config.apiKey.empty(),
               .body = std::move(body),
               .timeoutSeconds = options.timeoutSeconds},
              parser, config.baseUrl + "/chat/completions");
}

// The model of a request: the one the settings name, else the caller's.
std::string ModelFor(const ModelConfig& config, const std::string& requested) {
  // An empty model setting leaves the caller's choice in place.
  return config.model.empty() ? requested : config.model;
}

Result<Exchange> ExchangeWithModel(const ModelConfig& config, const std::vector<Message>& messages,
                                   const std::string& systemPrompt, const std::string& requestedModel,
                                   const SendOptions& options) {
  // An OpenAI-compatible server needs both an address and a model name. Its configured model is
  // used and the caller's requested model is ignored.
  if (services::UsesOpenAICompatible(config)) {
    if (config.baseUrl.empty()) {
      return Fail(codes::ModelAddressMissing,
                  "no address is set for the OpenAI-compatible server (e.g. http://127.0.0.1:11434/v1)");
    }
    if (config.model.empty()) {
      return Fail(codes::ModelNameMissing, "no model name is set for the OpenAI-compatible server");
    }
    return ExchangeWithChatCompletions(config, messages, systemPrompt, config.model, options);
  }
  if (config.apiKey.empty()) return Fail(codes::ModelNoApiKey, "Claude APIキーが設定されていません");
  return ExchangeWithMessagesApi(config, messages, systemPrompt, ModelFor(config, requestedModel), options);
}

// The model client: Anthropic's Messages API, or an OpenAI-compatible
// server when the settings choose one. The settings are read at every call,
// so a change applies at the next request.
class ModelClient final : public domain::external::Client {
 public:
  explicit ModelClient(std::shared_ptr<domain::repository::AppSettingsRepository> settings)
      : settings_(std::move(settings)) {}

  Result<GenerationResult> SendMessage(const std::vector<Message>& messages, const std::string& model) override {
    return SendMessageWithSystem(messages, "", model);
  }

  Result<GenerationResult> SendMessageWithSystem(const std::vector<Message>& messages, const std::string& systemPrompt,
                                                 const std::string& model) override {
    // A load error is wrapped and returned. When no settings exist at all, the call fails as if no
    // API key were set.
    auto settings = ZELK_TRY_WRAP(settings_->Load(), "failed to load app settings");
    if (!settings.has_value())
      return Fail(codes::ModelNoApiKey, "Claude APIキーが設定されていません");
    // A server that keeps sending without ever finishing is given up.
    const long limit = static_cast<long>(std::clamp<int64_t>(
        settings->generationTimeLimit.value_or(domain::models::kDefaultGenerationTimeLimit), 1,
        86400));
    // The limit in seconds is clamped to 1–86400: a stored 0 becomes 1, and a missing value uses
    // the default.
    auto exchange = ZELK_TRY(ExchangeWithModel(settings->claude, messages, systemPrompt, model,
                                               {.timeoutSeconds = limit}));
    // The limit is passed on so that a timeout error can report how many seconds were allowed.
    return AnswerOf(exchange, limit);
  }

 private:
  std::shared_ptr<domain::repository::AppSettingsRepository> settings_;
};

// "invalid x-api-key" from a JSON error body, or the body itself (shortened).
std::string ServerMessage(const std::string& body) {
  // A body that is not JSON is shown as it came.
  if (auto parsed = ParseJson(body); parsed && parsed->is_object()) {
    // The message comes from "error" when it is a string, or from "error.message" when it is an
    // object. Anything else, including a body that is not JSON, is shown as it came, cut to its
    // first 300 bytes followed by "…".
    auto error = parsed->find("error");
    if (error != parsed->end() && error->is_string()) return error->get<std::string>();
    if (error != parsed->end() && error->is_object()) {
      auto message = error->find("message");
      if (message != error->end() && message->is_string()) return message->get<std::string>();
    }
  }
  return body.size() > 300 ? body.substr(0, 300) + "…" : body;
}

bool MentionsModel(const std::string& body) {
  // Only these two spellings are matched.
  return body.find("model") != std::string::npos || body.find("Model") != std::string::npos;
}

}  // namespace

Result<std::string> MessagesApiBaseUrl(const std::string& stored) {
  const char* configured = std::getenv("ANTHROPIC_BASE_URL");
  std::string base = configured && *configured ? configured : stored.empty() ? services::kDefaultAnthropicAddress : stored;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The Messages API always carries the key.
  ZELK_TRY(services::CheckServerAddress(base, true));
  return base;
}

Result<std::string> BuildClaudeRequestBody(const std::vector<Message>& messages, const std::string& systemPrompt,
                                           const std::string& model, int maxTokens) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["model"] = model;
  nlohmann::ordered_json wire = nlohmann::ordered_json::array();
  for (const auto& message : messages) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["role"] = message.role;
    // A message without images is sent as a plain string. Otherwise it becomes a block list: the
    // message text first, then for each image its caption (when present) followed by the image.
    if (message.images.empty()) {
      item["content"] = message.content;
    } else {
      // Text and image content blocks, each picture after its caption.
      nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
      blocks.push_back({{"type", "text"}, {"text", message.content}});
      for (const auto& image : message.images) {
        if (!image.caption.empty()) blocks.push_back({{"type", "text"}, {"text", image.caption}});
        blocks.push_back({{"type", "image"},
                          {"source", {{"type", "base64"}, {"media_type", image.mediaType}, {"data", image.base64}}}});
      }
      item["content"] = std::move(blocks);
    }
    wire.push_back(std::move(item));
  }
  body["messages"] = std::move(wire);
  body["max_tokens"] = maxTokens;
  body["stream"] = true;
  // The system prompt is a top-level field here, and is left out when empty.
  if (!systemPrompt.empty()) body["system"] = systemPrompt;
  return WriteJson(body, JsonLayout::Compact);
}

Result<std::string> BuildChatCompletionsRequestBody(const std::vector<Message>& messages,
                                                    const std::string& systemPrompt, const std::string& model,
                                                    int maxTokens) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["model"] = model;
  nlohmann::ordered_json wire = nlohmann::ordered_json::array();
  // In this dialect the system prompt travels as the first message.
  if (!systemPrompt.empty()) wire.push_back({{"role", "system"}, {"content", systemPrompt}});
  for (const auto& message : messages) {
    if (message.images.empty()) {
      wire.push_back({{"role", message.role}, {"content", message.content}});
      continue;
    }
    // Text parts and pictures as data URIs.
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    parts.push_back({{"type", "text"}, {"text", message.content}});
    for (const auto& image : message.images) {
      if (!image.caption.empty()) parts.push_back({{"type", "text"}, {"text", image.caption}});
      // For example: "data:image/png;base64,…".
      parts.push_back({{"type", "image_url"},
                       {"image_url", {{"url", "data:" + image.mediaType + ";base64," + image.base64}}}});
    }
    wire.push_back({{"role", message.role}, {"content", std::move(parts)}});
  }
  body["messages"] = std::move(wire);
  body["max_tokens"] = maxTokens;
  body["stream"] = true;
  // The tokens the answer took, in a last chunk (servers that do not know
  // the option ignore it).
  body["stream_options"] = {{"include_usage", true}};
  return WriteJson(body, JsonLayout::Compact);
}

// Normalises and checks a copy of the entered settings, then sends one short prompt with a
// 16-token cap and the test time limit. The checks run in a fixed order: timeout, refusal,
// unreachable, authorisation, unknown model, 404. Every other case is left to AnswerOf. The
// answer's text is not used; success names the model.
Result<std::string> TestModelConnection(const ModelConfig& entered) {
  ModelConfig config = entered;
  services::NormalizeModelSettings(config);
  ZELK_TRY(services::CheckModelSettings(config));
  const std::string model =
      services::UsesOpenAICompatible(config) ? config.model : ModelFor(config, services::kDefaultAnthropicModel);
  auto exchange =
      ZELK_TRY(ExchangeWithModel(config, {{"user", "Reply with the word OK."}}, "", model,
                                 {.maxTokens = 16, .timeoutSeconds = kConnectionTestSeconds}));
  const auto& outcome = exchange.outcome;
  const std::string& url = exchange.url;
  if (outcome.timedOut) {
    return Fail(codes::ModelTimedOut, "timed out after " + std::to_string(kConnectionTestSeconds) + " s: " + url,
                {{"url", url}, {"seconds", int64_t{kConnectionTestSeconds}}});
  }
  if (outcome.refused) return Fail(codes::ModelConnectionRefused, "connection refused: " + url, {{"url", url}});
  // A streamed exchange is never reported here as unreachable, even when sent is false.
  if (!outcome.streamed && !outcome.sent) {
    return Fail(codes::ModelUnreachable, "could not reach " + url + ": " + outcome.transportError,
                {{"url", url}, {"message", outcome.transportError}});
  }
  const long status = outcome.status;
  if (status == 401 || status == 403) {
    return Fail(StatusError(status, outcome.errorBody,
                            "unauthorised (" + std::to_string(status) + "): " + ServerMessage(outcome.errorBody)));
  }
  if ((status == 404 || status == 400) && MentionsModel(outcome.errorBody)) {
    return Fail(codes::ModelUnknownModel, "model unknown: " + model + " (" + ServerMessage(outcome.errorBody) + ")",
                {{"model", model}, {"message", ServerMessage(outcome.errorBody)}});
  }
  // A 404 that does not mention a model points to a wrong address.
  if (status == 404) {
    return Fail(codes::ModelNotFound, "not found (404): " + url + " — check the address", {{"url", url}});
  }
  auto answer = ZELK_TRY(AnswerOf(exchange));
  return "connected: " + model;
}

Result<std::vector<std::string>> ListModels(const ModelConfig& entered) {
  ModelConfig config = entered;
  services::NormalizeModelSettings(config);
  ZELK_TRY(services::CheckModelSettings(config));
  std::string url;
  std::vector<std::string> headers;
  if (services::UsesOpenAICompatible(config)) {
    // Without an address, the result is an empty list rather than an error.
    if (config.baseUrl.empty()) return std::vector<std::string>{};
    ZELK_TRY(services::CheckServerAddress(config.baseUrl, !config.apiKey.empty()));
    url = config.baseUrl + "/models";
    if (!config.apiKey.empty()) headers.push_back("Authorization: Bearer " + config.apiKey);
  } else {
    if (config.apiKey.empty()) return Fail(codes::ModelNoApiKey, "Claude APIキーが設定されていません");
    auto base = ZELK_TRY(MessagesApiBaseUrl(config.baseUrl));
    url = base + "/v1/models?limit=1000";
    headers = {"x-api-key: " + config.apiKey, "anthropic-version: 2023-06-01"};
  }
  auto outcome =
      ZELK_TRY(GetFromModel(url, headers, !config.apiKey.empty(), kConnectionTestSeconds));
  if (outcome.timedOut) {
    return Fail(codes::ModelTimedOut, "timed out after " + std::to_string(kConnectionTestSeconds) + " s: " + url,
                {{"url", url}, {"seconds", int64_t{kConnectionTestSeconds}}});
  }
  if (outcome.refused)
    return Fail(codes::ModelConnectionRefused, "connection refused: " + url, {{"url", url}});
  if (!outcome.sent) {
    return Fail(codes::ModelUnreachable, "could not reach " + url + ": " + outcome.transportError,
                {{"url", url}, {"message", outcome.transportError}});
  }
  if (outcome.status != 200) {
    return Fail(StatusError(outcome.status, outcome.errorBody,
                            "the server answered " + std::to_string(outcome.status) + ": " +
                                ServerMessage(outcome.errorBody)));
  }
  // Both dialects answer {"data": [{"id": "..."}, ...]}.
  auto parsed = ParseJson(outcome.errorBody);
  // The body of a 200 answer is read from outcome.errorBody.
  if (!parsed || !parsed->is_object() || !parsed->contains("data") || !(*parsed)["data"].is_array()) {
    return Fail("the server's list of models cannot be read: " + url);
  }
  std::vector<std::string> models;
  for (const auto& item : (*parsed)["data"]) {
    // Entries without a string id are skipped.
    if (item.is_object() && item.contains("id") && item["id"].is_string()) models.push_back(item["id"]);
  }
  return models;
}

std::shared_ptr<domain::external::ModelConnectionTester> NewModelConnectionTester() {
  // An adapter that forwards to the free functions. The "external::" qualifier is needed because,
  // inside the struct, an unqualified ListModels would name this member and call itself.
  struct Tester final : domain::external::ModelConnectionTester {
    Result<std::string> TestConnection(const ModelConfig& entered) override { return TestModelConnection(entered); }
    Result<std::vector<std::string>> ListModels(const ModelConfig& entered) override {
      return external::ListModels(entered);
    }
  };
  return std::make_shared<Tester>();
}

std::shared_ptr<domain::external::Client> NewModelClient(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository) {
  return std::make_shared<ModelClient>(std::move(appSettingsRepository));
}

}  // namespace zelk::infrastructure::external
