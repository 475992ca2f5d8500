#pragma once

#include <memory>

#include "backend/di/container.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/ports/event_sink.h"

namespace zelk::di {

// The root scope: clock, UUID source, machine id, random source, and the sink
// through which the shell delivers events.
std::shared_ptr<Scope> SetupBaseContainer(std::shared_ptr<domain::system::IEventSink> eventSink);

// The application scope "app": everything that does not depend on a session.
std::shared_ptr<Scope> SetupAppScope(const std::shared_ptr<Scope>& baseContainer);

// A new session scope "project" for one session: its folder provider,
// repositories, services and use cases, and its document lock.
std::shared_ptr<Scope> SetupSessionScope(const std::shared_ptr<Scope>& appScope,
                                         const domain::models::SessionData& session);

}  // namespace zelk::di
