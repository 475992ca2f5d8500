#include "backend/usecase/video_documents.h"

namespace zelk::usecase {

Result<VideoDocuments> LoadVideoDocuments(domain::repository::ResourcesRepository& resources,
                                          domain::repository::TimelineRepository& timeline,
                                          domain::repository::ProjectSettingsRepository& settings) {
  VideoDocuments documents;
  auto loadedResources = resources.Load();
  if (!loadedResources) return FailWrap("failed to load resources data", loadedResources.error());
  documents.resources = std::move(*loadedResources);
  auto loadedTimeline = timeline.Load();
  if (!loadedTimeline) return FailWrap("failed to load timeline data", loadedTimeline.error());
  documents.timeline = std::move(*loadedTimeline);
  auto loadedSettings = settings.Load();
  if (!loadedSettings) return FailWrap("failed to load project settings data", loadedSettings.error());
  documents.settings = std::move(*loadedSettings);
  return documents;
}

}  // namespace zelk::usecase
