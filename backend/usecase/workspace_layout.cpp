#include "backend/usecase/workspace_layout.h"

#include <nlohmann/json.hpp>

#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/paths.h"

namespace zelk::usecase {

Result<std::string> WorkspaceLayout::layoutPath() {
  auto folder = sessionDirProvider_->GetSessionFolderPath();
  if (!folder) return FailWrap("failed to get session folder path", folder.error());
  return JoinPath(JoinPath(CleanPath(*folder), "cache"), "layout.json");
}

Result<std::string> WorkspaceLayout::GetWorkspaceLayout() {
  auto path = ZELK_TRY(layoutPath());
  if (IsNotExist(path)) return std::string();
  auto bytes = ReadWholeFile(path);
  if (!bytes) return FailWrap("failed to read the workspace layout", bytes.error());
  return *bytes;
}

Status WorkspaceLayout::SaveWorkspaceLayout(const std::string& layout) {
  if (layout.size() > kMaxBytes) return Fail("the workspace layout is too large");
  auto parsed = nlohmann::json::parse(layout, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return Fail("the workspace layout is not a JSON object");
  auto path = ZELK_TRY(layoutPath());
  if (auto made = MakeFolders(path.substr(0, path.find_last_of('/'))); !made) {
    return FailWrap("failed to create the cache folder", made.error());
  }
  if (auto written = WriteFileAtomically(path, layout, 0600); !written) {
    return FailWrap("failed to write the workspace layout", written.error());
  }
  return Ok();
}

std::shared_ptr<WorkspaceLayout> NewWorkspaceLayout(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider) {
  return std::make_shared<WorkspaceLayout>(std::move(sessionDirProvider));
}

}  // namespace zelk::usecase
