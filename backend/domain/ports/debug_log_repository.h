#pragma once

#include <string>

#include "backend/base/error.h"

namespace zelk::domain::repository {

// Records prompts and answers when DEBUG_LOG_PROMPTS names a folder.
class DebugLogRepository {
 public:
  virtual ~DebugLogRepository() = default;
  [[nodiscard]] virtual Status SavePromptRequest(const std::string& text) = 0;
  [[nodiscard]] virtual Status SavePromptResponse(const std::string& text) = 0;
};

}  // namespace zelk::domain::repository
