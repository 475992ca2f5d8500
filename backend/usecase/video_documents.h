#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backend/base/error.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
#include "backend/domain/ports/session_documents_repositories.h"
#include "backend/domain/ports/timeline_repository.h"

namespace zelk::usecase {

// The three documents a session's frames are made from; each may be missing.
struct VideoDocuments {
  std::optional<domain::models::ResourcesData> resources;
  std::optional<domain::models::TimelineData> timeline;
  std::optional<domain::models::ProjectSettingData> settings;
};

// Loads them; a document that cannot be read fails with the name of its kind.
[[nodiscard]] Result<VideoDocuments> LoadVideoDocuments(
    domain::repository::ResourcesRepository& resources,
    domain::repository::TimelineRepository& timeline,
    domain::repository::ProjectSettingsRepository& settings);

// A key (16 hex digits) of everything a session's video is made from: the
// three documents as stored and the size and time of every media file, so
// that a file replaced under the same name changes it too. `format` names
// what the key is for and its version, so that a change of the drawing or
// the encoding can make new keys.
[[nodiscard]] Result<std::string> VideoContentKey(
    const domain::repository::SessionDocumentsRepositories& documents, std::string_view format);

}  // namespace zelk::usecase
