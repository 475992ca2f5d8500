/*
 * Cleans and validates the language-model and speech-server settings. ParseServerAddress splits an
 * address into scheme, host and rest; CheckServerAddress builds on it and allows plain http only
 * to a loopback host or when no key is sent. The Normalize functions trim members, drop trailing
 * slashes and blank out values equal to their defaults. The Check functions read values exactly as
 * given, so an untrimmed address with a leading blank fails the scheme prefix test; normalizing
 * first avoids that.
 */
#include "backend/domain/services/model_settings.h"

#include <arpa/inet.h>

#include <cstring>

namespace zelk::domain::services {
namespace {

// Returns the empty text when every character is a blank; otherwise keeps first through last
// non-blank, e.g. "  ab \n" gives first=2, last=3, length 2, "ab".
std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Every refusal in ParseServerAddress goes through here, with the address in the message and as
// the "address" detail.
Error BadAddress(const std::string& address) {
  return Error(codes::ModelAddressMalformed,
               "the server address must look like https://host/v1 or http://127.0.0.1:11434/v1: " + address,
               {{"address", address}});
}

// Only ASCII letters, digits, '-', '.' and '_' pass, so percent escapes and non-ASCII host names
// are refused.
bool ValidHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  // inet_pton takes only the strict forms: four decimal parts without
  // leading zeros, signs or hex, and the plain IPv6 notation. The short and
  // octal forms that other resolvers read differently are never loopback.
  std::string bare = host;
  // Brackets are stripped only around a non-empty inside; "[]" stays as is and then fails both
  // parses.
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  in_addr ipv4{};
  if (::inet_pton(AF_INET, bare.c_str(), &ipv4) == 1) return (ntohl(ipv4.s_addr) >> 24) == 127;
  in6_addr ipv6{};
  if (::inet_pton(AF_INET6, bare.c_str(), &ipv6) == 1) return std::memcmp(&ipv6, &in6addr_loopback, sizeof ipv6) == 0;
  return false;
}

Result<ServerAddress> ParseServerAddress(const std::string& address) {
  ServerAddress parsed;
  std::string remainder;
  if (address.rfind("https://", 0) == 0) {
    parsed.scheme = "https";
    remainder = address.substr(8);
  } else if (address.rfind("http://", 0) == 0) {
    parsed.scheme = "http";
    remainder = address.substr(7);
  } else {
    return std::unexpected(BadAddress(address));
  }
  // The scan covers host, port and path alike; any byte 0x7f or above is refused, so UTF-8
  // anywhere in the address is rejected.
  for (char c : remainder) {
    // No blanks, credentials, queries or fragments: the path is the API's.
    if (c <= ' ' || c == '@' || c == '?' || c == '#' || c == '\\' || static_cast<unsigned char>(c) >= 0x7f) {
      return std::unexpected(BadAddress(address));
    }
  }
  size_t hostEnd;
  if (!remainder.empty() && remainder.front() == '[') {
    size_t close = remainder.find(']');
    // close == 1 means "[]", an empty host; the bracketed host's characters are not checked
    // further here.
    if (close == std::string::npos || close == 1) return std::unexpected(BadAddress(address));
    parsed.host = remainder.substr(1, close - 1);
    hostEnd = close + 1;
  } else {
    hostEnd = remainder.find_first_of(":/");
    if (hostEnd == std::string::npos) hostEnd = remainder.size();
    parsed.host = remainder.substr(0, hostEnd);
    if (parsed.host.empty()) return std::unexpected(BadAddress(address));
    for (char c : parsed.host) {
      if (!ValidHostCharacter(c)) return std::unexpected(BadAddress(address));
    }
  }
  parsed.rest = remainder.substr(hostEnd);
  if (!parsed.rest.empty() && parsed.rest.front() == ':') {
    size_t portEnd = parsed.rest.find('/');
    // The port runs from after ':' to the first '/', or to the end: ":11434/v1" gives portEnd 6
    // and port "11434".
    std::string port = parsed.rest.substr(1, portEnd == std::string::npos ? std::string::npos : portEnd - 1);
    // The length limit of 5 is tested before std::stoi, so stoi never sees a number too long for
    // int; "0" and "65536" are refused.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) < 1 || std::stoi(port) > 65535) {
      return std::unexpected(BadAddress(address));
    }
  } else if (!parsed.rest.empty() && parsed.rest.front() != '/') {
    return std::unexpected(BadAddress(address));
  }
  return parsed;
}

Status CheckServerAddress(const std::string& address, bool sendsKey) {
  auto parsed = ZELK_TRY(ParseServerAddress(address));
  // A request without a key may use plain http to any host.
  if (parsed.scheme == "https" || IsLoopbackHost(parsed.host) || !sendsKey) return Ok();
  return Fail(codes::ModelAddressUnsafe,
              "an API key is sent only over https:// (plain http:// is allowed for this computer, or without a "
              "key): " +
                  address,
              {{"address", address}});
}

void NormalizeModelSettings(models::ModelConfig& config) {
  config.provider = Trim(config.provider);
  config.model = Trim(config.model);
  config.baseUrl = Trim(config.baseUrl);
  while (!config.baseUrl.empty() && config.baseUrl.back() == '/') config.baseUrl.pop_back();
  // The anthropic provider is stored as empty text, so the default checks below also run for it.
  if (config.provider == kProviderAnthropic) config.provider.clear();
  if (config.provider.empty()) {
    if (config.model == kDefaultAnthropicModel) config.model.clear();
    if (config.baseUrl == kDefaultAnthropicAddress) config.baseUrl.clear();
  }
}

void NormalizeSpeechServer(std::optional<models::SpeechServerConfig>& server) {
  if (!server) return;
  server->baseUrl = Trim(server->baseUrl);
  server->model = Trim(server->model);
  server->apiKey = Trim(server->apiKey);
  while (!server->baseUrl.empty() && server->baseUrl.back() == '/') server->baseUrl.pop_back();
  // A server emptied of its address is reset, and CheckSpeechServer then accepts it.
  if (server->baseUrl.empty()) server.reset();
}

Status CheckSpeechServer(const std::optional<models::SpeechServerConfig>& server) {
  if (!server) return Ok();
  return CheckServerAddress(server->baseUrl, !server->apiKey.empty());
}

Status CheckModelSettings(const models::ModelConfig& config) {
  // An empty provider passes, since normalization stores anthropic that way.
  if (!config.provider.empty() && config.provider != kProviderAnthropic &&
      config.provider != kProviderOpenAICompatible) {
    return Fail(codes::ModelProviderUnknown, "unknown model provider: " + config.provider,
                {{"provider", config.provider}});
  }
  if (UsesOpenAICompatible(config)) {
    if (config.baseUrl.empty()) {
      return Fail(codes::ModelAddressMissing,
                  "an OpenAI-compatible server needs its address, e.g. http://127.0.0.1:11434/v1");
    }
    if (config.model.empty()) {
      return Fail(codes::ModelNameMissing, "an OpenAI-compatible server needs a model name, e.g. llama3.1");
    }
  }
  // Without an address nothing more is checked; only the OpenAI-compatible provider requires one.
  if (config.baseUrl.empty()) return Ok();
  return CheckServerAddress(config.baseUrl, !config.apiKey.empty());
}

bool UsesOpenAICompatible(const models::ModelConfig& config) {
  // Exact, case-sensitive comparison; NormalizeModelSettings has trimmed the provider beforehand.
  return config.provider == kProviderOpenAICompatible;
}

}  // namespace zelk::domain::services
