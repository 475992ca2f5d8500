#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/ports/voicevox_client.h"

namespace zelk::infrastructure::external {

// The VOICEVOX client over plain HTTP. Settings are read on every call; each
// request, reading the answer included, may take at most `timeLimit`.
std::shared_ptr<domain::external::VoiceVoxClient> NewVoiceVoxClient(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository,
    std::chrono::milliseconds timeLimit = std::chrono::seconds(30));

// Form encoding of one value (blanks as "+", everything but [A-Za-z0-9-_.~] escaped).
std::string QueryEscape(const std::string& text);

// True for a host name or IP address (IPv6 in brackets) that cannot change
// where a request goes: no slash, "@", blank or other URL syntax.
bool IsValidEngineHost(const std::string& host);

}  // namespace zelk::infrastructure::external
