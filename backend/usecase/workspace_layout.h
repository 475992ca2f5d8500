#pragma once

#include <memory>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/services/session_dir_provider.h"

namespace zelk::usecase {

// The arrangement of the workspace's panels, remembered per project in the
// session's "cache" folder as the page describes it (a JSON object the page
// alone reads). Losing it costs only the arrangement.
class WorkspaceLayout {
 public:
  static constexpr size_t kMaxBytes = 256 * 1024;

  explicit WorkspaceLayout(std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider)
      : sessionDirProvider_(std::move(sessionDirProvider)) {}

  // The stored arrangement; an empty text when there is none.
  [[nodiscard]] Result<std::string> GetWorkspaceLayout();
  // Refuses anything but a JSON object of at most kMaxBytes.
  [[nodiscard]] Status SaveWorkspaceLayout(const std::string& layout);

 private:
  Result<std::string> layoutPath();
  std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider_;
};

std::shared_ptr<WorkspaceLayout> NewWorkspaceLayout(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider);

}  // namespace zelk::usecase
