#pragma once

#include <memory>

#include "backend/domain/ports/debug_log_repository.h"

namespace zelk::infrastructure::repository {

// Writes each prompt and answer to its own file in the folder named by
// DEBUG_LOG_PROMPTS (read afresh at each record); does nothing when it is unset.
// Failures are only logged as warnings.
std::shared_ptr<domain::repository::DebugLogRepository> NewDebugLogRepository();

}  // namespace zelk::infrastructure::repository
