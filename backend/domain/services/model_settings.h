#pragma once

#include <optional>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/app_settings_data.h"

namespace zelk::domain::services {

// Which language model zelk talks to: the rules for the optional model
// members of the application settings.

inline constexpr const char* kProviderAnthropic = "anthropic";
inline constexpr const char* kProviderOpenAICompatible = "openai-compatible";
inline constexpr const char* kDefaultAnthropicModel = "claude-sonnet-4-20250514";
inline constexpr const char* kDefaultAnthropicAddress = "https://api.anthropic.com";

// A server address split into its parts.
struct ServerAddress {
  std::string scheme;  // "http" or "https"
  std::string host;    // without brackets for IPv6
  std::string rest;    // ":port/path", possibly empty
};

// True for a loopback host name or address ("localhost", 127.x.x.x, ::1).
bool IsLoopbackHost(const std::string& host);

// Reads "http(s)://host[:port][/path]"; anything else is refused with a
// message that shows an example.
[[nodiscard]] Result<ServerAddress> ParseServerAddress(const std::string& address);

// https anywhere; plain http only for a loopback host, or for any host when
// no API key is sent (a key never travels unencrypted).
[[nodiscard]] Status CheckServerAddress(const std::string& address, bool sendsKey);

// Drops trailing slashes and blanks, and turns values equal to their defaults
// into the empty text, so that choosing the defaults again writes the file
// exactly as it was.
void NormalizeModelSettings(models::ModelConfig& config);

// Refuses settings that cannot work: an unknown provider, an OpenAI-compatible
// server without address or model, an unsafe or malformed address.
[[nodiscard]] Status CheckModelSettings(const models::ModelConfig& config);

// Trims the speech server's members and drops the trailing slashes of its
// address; a server without an address is no server (left out of the file).
void NormalizeSpeechServer(std::optional<models::SpeechServerConfig>& server);

// Refuses a speech server address that is malformed, or that would send its
// key unencrypted to another computer.
[[nodiscard]] Status CheckSpeechServer(const std::optional<models::SpeechServerConfig>& server);

// True when the settings choose an OpenAI-compatible server.
bool UsesOpenAICompatible(const models::ModelConfig& config);

}  // namespace zelk::domain::services
