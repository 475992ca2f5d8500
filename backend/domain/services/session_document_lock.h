#pragma once

#include <memory>
#include <mutex>

namespace zelk::domain::services {

// The lock of one session's documents, held across every read-modify-write of
// them (adding or removing resources, appending synthesised audio, saving a
// timeline after an edit) so that no update is lost. Never held across a call
// to the language model.
struct SessionDocumentLock {
  std::mutex mutex;
};

inline std::shared_ptr<SessionDocumentLock> NewSessionDocumentLock() { return std::make_shared<SessionDocumentLock>(); }

}  // namespace zelk::domain::services
