#pragma once

#include <memory>
#include <string>

#include "backend/domain/infrastructure/external/client.h"
#include "backend/domain/infrastructure/repository/app_settings_repository.h"

namespace zelk::infrastructure::external {

// The Messages API client over libcurl. The API key is read from the settings
// at every call and goes nowhere but the request header.
std::shared_ptr<domain::external::Client> NewClaudeClient(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository);

// The API's base address: ANTHROPIC_BASE_URL when set, else the public one.
// A plain http:// address is accepted only for a loopback host.
[[nodiscard]] Result<std::string> MessagesApiBaseUrl();

// The request body, members in their fixed order ("system" left out when empty).
[[nodiscard]] Result<std::string> BuildClaudeRequestBody(const std::vector<domain::external::Message>& messages,
                                                         const std::string& systemPrompt, const std::string& model);

// True for a loopback host name or address ("localhost", 127.x.x.x, ::1).
bool IsLoopbackHost(const std::string& host);

}  // namespace zelk::infrastructure::external
