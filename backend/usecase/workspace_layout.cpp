/*
 * Keeps the page's panel arrangement as JSON text at <session folder>/cache/layout.json. Reading
 * gives the stored text, or an empty one when the file is absent; saving refuses oversize or
 * non-object JSON before creating the cache folder and replacing the file.
 */
#include "backend/usecase/workspace_layout.h"

#include <nlohmann/json.hpp>

#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/paths.h"

namespace zelk::usecase {

Result<std::string> WorkspaceLayout::layoutPath() {
  auto folder = ZELK_TRY_WRAP(sessionDirProvider_->GetSessionFolderPath(),
                              "failed to get session folder path");
  return JoinPath(JoinPath(CleanPath(folder), "cache"), "layout.json");
}

Result<std::string> WorkspaceLayout::GetWorkspaceLayout() {
  auto path = ZELK_TRY(layoutPath());
  // No stored layout yet gives an empty text rather than an error.
  if (IsNotExist(path)) return std::string();
  auto bytes = ZELK_TRY_WRAP(ReadWholeFile(path), "failed to read the workspace layout");
  return bytes;
}

Status WorkspaceLayout::SaveWorkspaceLayout(const std::string& layout) {
  // Size is checked before parsing, so an oversized text is never parsed.
  if (layout.size() > kMaxBytes) return Fail("the workspace layout is too large");
  // Parsed with exceptions off: bad JSON comes back as a discarded value instead of throwing.
  auto parsed = nlohmann::json::parse(layout, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return Fail("the workspace layout is not a JSON object");
  auto path = ZELK_TRY(layoutPath());
  // The folder is the path up to its last '/', which is the cache folder.
  ZELK_TRY_WRAP(MakeFolders(path.substr(0, path.find_last_of('/'))),
                "failed to create the cache folder");
  // Written atomically with mode 0600, so a reader sees either the old layout or the whole new
  // one.
  ZELK_TRY_WRAP(WriteFileAtomically(path, layout, 0600), "failed to write the workspace layout");
  return Ok();
}

std::shared_ptr<WorkspaceLayout> NewWorkspaceLayout(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider) {
  return std::make_shared<WorkspaceLayout>(std::move(sessionDirProvider));
}

}  // namespace zelk::usecase
