#pragma once

#include <memory>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/session_documents_repositories.h"
#include "backend/domain/ports/timer.h"
#include "backend/domain/ports/uuid_generator.h"

namespace zelk::usecase {

// The frame size and rate a new project starts with.
inline constexpr domain::models::VideoConfig kNewProjectVideo{.width = 1280, .height = 720, .fps = 5};

// Creates a new project: its session folder, the four initial documents and
// the five events that make the page load it.
class ProjectCreation {
 public:
  ProjectCreation(
      std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> sessionDocuments,
      std::shared_ptr<domain::system::ITimer> timer,
      std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator,
      std::shared_ptr<domain::system::IEventEmitter> eventEmitter)
      : sessionDocuments_(std::move(sessionDocuments)),
        timer_(std::move(timer)),
        uuidGenerator_(std::move(uuidGenerator)),
        eventEmitter_(std::move(eventEmitter)) {}

  // `name` is stored in project.json when it is not empty.
  [[nodiscard]] Result<domain::models::SessionData> CreateNewProject(const std::string& name = "");

 private:
  std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> sessionDocuments_;
  std::shared_ptr<domain::system::ITimer> timer_;
  std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator_;
  std::shared_ptr<domain::system::IEventEmitter> eventEmitter_;
};

std::shared_ptr<ProjectCreation> NewProjectCreation(
    std::shared_ptr<domain::repository::SessionDocumentsRepositoriesFactory> sessionDocuments,
    std::shared_ptr<domain::system::ITimer> timer,
    std::shared_ptr<domain::system::IUuidGenerator> uuidGenerator,
    std::shared_ptr<domain::system::IEventEmitter> eventEmitter);

}  // namespace zelk::usecase
