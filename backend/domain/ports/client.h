#pragma once

#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/app_settings_data.h"
#include "backend/domain/models/session_documents.h"

namespace zelk::domain::external {

// A picture shown to the model with a message: a PNG in base64, and the
// line of text that introduces it.
struct ImagePart {
  std::string caption;
  std::string mediaType = "image/png";
  std::string base64;
  friend bool operator==(const ImagePart&, const ImagePart&) = default;
};

// One message of a conversation with the language model.
struct Message {
  std::string role;  // "user" or "assistant"
  std::string content;
  // Pictures after the text, each after its caption (user messages only).
  std::vector<ImagePart> images = {};
  friend bool operator==(const Message&, const Message&) = default;
};

// The model's whole answer, why it stopped (the last non-empty stop reason)
// and the tokens it took, as the stream reported them.
struct GenerationResult {
  std::string content;
  std::string terminationReason;
  models::TokenUsage usage;
};

// The Messages API client: sends a conversation and returns the whole answer.
class Client {
 public:
  virtual ~Client() = default;
  [[nodiscard]] virtual Result<GenerationResult> SendMessage(const std::vector<Message>& messages,
                                                             const std::string& model) = 0;
  [[nodiscard]] virtual Result<GenerationResult> SendMessageWithSystem(const std::vector<Message>& messages,
                                                                       const std::string& systemPrompt,
                                                                       const std::string& model) = 0;
};

// Tries model settings that are not saved yet with one tiny request.
class ModelConnectionTester {
 public:
  virtual ~ModelConnectionTester() = default;
  // "connected: MODEL", or the reason in plain words.
  [[nodiscard]] virtual Result<std::string> TestConnection(const models::ModelConfig& entered) = 0;
  // The models the server of these settings offers (GET /v1/models), by name.
  [[nodiscard]] virtual Result<std::vector<std::string>> ListModels(const models::ModelConfig& entered) = 0;
};

}  // namespace zelk::domain::external
