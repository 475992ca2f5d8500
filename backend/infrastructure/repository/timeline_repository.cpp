/*
 * Adapts the generic SessionDocument to the timeline repository interface. Every method forwards
 * unchanged to one SessionDocument<TimelineData>, which is bound to the session directory
 * provider, the file name "timeline.json" and the label "timeline". The class lives in an
 * anonymous namespace, so NewTimelineRepository is the only way to build one.
 */
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/infrastructure/repository/session_document.h"

namespace zelk::infrastructure::repository {
namespace {

using domain::models::TimelineData;

class TimelineRepositoryImpl final : public domain::repository::TimelineRepository {
 public:
  explicit TimelineRepositoryImpl(std::shared_ptr<domain::services::SessionDirProvider> provider)
      : document_(std::move(provider), "timeline.json", "timeline") {}
  Result<std::optional<TimelineData>> Load() override { return document_.Load(); }
  Result<std::string> LoadPlain() override { return document_.LoadPlain(); }
  Status Save(const TimelineData& timeline) override { return document_.Save(timeline); }
  Result<int64_t> ModifiedAt() override { return document_.ModifiedAt(); }
  Status SavePlain(const std::string& text) override { return document_.SavePlain(text); }

 private:
  // Holds all of the repository's state: loading, saving and the modification time all come from
  // this one document.
  SessionDocument<TimelineData> document_;
};

}  // namespace

std::shared_ptr<domain::repository::TimelineRepository> NewTimelineRepository(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider) {
  return std::make_shared<TimelineRepositoryImpl>(std::move(sessionDirProvider));
}

}  // namespace zelk::infrastructure::repository
