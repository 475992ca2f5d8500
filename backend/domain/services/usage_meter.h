#pragma once

#include <memory>
#include <mutex>

#include "backend/domain/models/session_documents.h"
#include "backend/domain/ports/client.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/project_repository.h"
#include "backend/domain/services/session_document_lock.h"

namespace zelk::domain::services {

// Counts the tokens the language model reads and writes for one session: in
// memory since the session was opened (so that a request can tell what it
// used), and as the project's running total in project.json.
class UsageMeter {
 public:
  UsageMeter(std::shared_ptr<repository::ProjectRepository> projectRepository,
             std::shared_ptr<system::IEventEmitter> eventEmitter,
             std::shared_ptr<SessionDocumentLock> lock)
      : projectRepository_(std::move(projectRepository)),
        eventEmitter_(std::move(eventEmitter)),
        lock_(std::move(lock)) {}

  // Adds one answer's tokens. A total that cannot be stored is logged; the
  // answer is not lost over it.
  void Add(const models::TokenUsage& usage);
  // Tells the page that the project's total changed (once a request, at its end).
  void Announce();
  // What was counted since this meter was made.
  [[nodiscard]] models::TokenUsage Counted();
  // The project's running total as stored.
  [[nodiscard]] models::TokenUsage Total();

 private:
  std::mutex mutex_;
  models::TokenUsage counted_;
  std::shared_ptr<repository::ProjectRepository> projectRepository_;
  std::shared_ptr<system::IEventEmitter> eventEmitter_;
  std::shared_ptr<SessionDocumentLock> lock_;
};

std::shared_ptr<UsageMeter> NewUsageMeter(
    std::shared_ptr<repository::ProjectRepository> projectRepository,
    std::shared_ptr<system::IEventEmitter> eventEmitter, std::shared_ptr<SessionDocumentLock> lock);

// The model client of a session: every answer's tokens go to its meter.
std::shared_ptr<external::Client> NewMeteredClient(std::shared_ptr<external::Client> client,
                                                   std::shared_ptr<UsageMeter> meter);

}  // namespace zelk::domain::services
