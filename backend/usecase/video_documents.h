#pragma once

#include <optional>

#include "backend/base/error.h"
#include "backend/domain/ports/project_settings_repository.h"
#include "backend/domain/ports/resources_repository.h"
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

}  // namespace zelk::usecase
