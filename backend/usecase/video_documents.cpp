#include "backend/usecase/video_documents.h"

namespace zelk::usecase {

Result<VideoDocuments> LoadVideoDocuments(domain::repository::ResourcesRepository& resources,
                                          domain::repository::TimelineRepository& timeline,
                                          domain::repository::ProjectSettingsRepository& settings) {
  VideoDocuments documents;
  documents.resources = ZELK_TRY_WRAP(resources.Load(), "failed to load resources data");
  documents.timeline = ZELK_TRY_WRAP(timeline.Load(), "failed to load timeline data");
  documents.settings = ZELK_TRY_WRAP(settings.Load(), "failed to load project settings data");
  return documents;
}

}  // namespace zelk::usecase
