#pragma once

#include <memory>
#include <string>

#include "backend/domain/models/app_settings_data.h"
#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/ports/client.h"

namespace zelk::infrastructure::external {

// The model client over libcurl: Anthropic's Messages API, or an
// OpenAI-compatible chat-completions server (a local model) when the settings
// choose one; the same answers, errors and stop reasons either way. The
// settings are read at every call; the API key goes nowhere but the request
// header, and never over plain http to another computer.
std::shared_ptr<domain::external::Client> NewModelClient(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository);

// The Messages API's base address: ANTHROPIC_BASE_URL when set, else the
// stored address, else the public one. Plain http:// only for a loopback host.
[[nodiscard]] Result<std::string> MessagesApiBaseUrl(const std::string& stored = "");

// The request bodies, members in their fixed order ("system" left out when
// empty; for chat completions the system prompt is the first message).
[[nodiscard]] Result<std::string> BuildClaudeRequestBody(
    const std::vector<domain::external::Message>& messages, const std::string& systemPrompt,
    const std::string& model, int maxTokens = 8192);
[[nodiscard]] Result<std::string> BuildChatCompletionsRequestBody(
    const std::vector<domain::external::Message>& messages, const std::string& systemPrompt,
    const std::string& model, int maxTokens = 8192);

inline constexpr long kConnectionTestSeconds = 15;

// Sends one tiny request with the entered (not yet saved) settings and
// answers "connected: MODEL", or the reason it failed in plain words:
// connection refused, not found, unauthorised, model unknown, timed out.
[[nodiscard]] Result<std::string> TestModelConnection(const domain::models::ModelConfig& entered);

// The models the server of the entered settings offers (GET /v1/models on
// Anthropic's API, GET <address>/models on an OpenAI-compatible server).
[[nodiscard]] Result<std::vector<std::string>> ListModels(
    const domain::models::ModelConfig& entered);

// TestModelConnection and ListModels behind the domain's interface.
std::shared_ptr<domain::external::ModelConnectionTester> NewModelConnectionTester();

}  // namespace zelk::infrastructure::external
