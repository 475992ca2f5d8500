#pragma once

#include <memory>

#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/ports/speech_engines.h"

namespace zelk::infrastructure::external {

// The OpenAI-compatible speech server of the application settings, reached
// through the same guarded transport as the language model: its key goes only
// over https, or over plain http to this computer.
std::shared_ptr<domain::external::SpeechServerClient> NewSpeechServerClient(
    std::shared_ptr<domain::repository::AppSettingsRepository> appSettingsRepository);

// The same for a server that is not stored yet (the settings' "Test
// connection").
std::shared_ptr<domain::external::SpeechServerClient> NewSpeechServerClientFor(
    domain::models::SpeechServerConfig server);

}  // namespace zelk::infrastructure::external
