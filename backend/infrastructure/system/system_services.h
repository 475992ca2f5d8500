#pragma once

#include <memory>
#include <string>

#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/event_sink.h"
#include "backend/domain/ports/machine_id.h"
#include "backend/domain/ports/random_generator.h"
#include "backend/domain/ports/timer.h"
#include "backend/domain/ports/uuid_generator.h"

namespace zelk::infrastructure::system {

std::shared_ptr<domain::system::ITimer> NewTimer();
std::shared_ptr<domain::system::IUuidGenerator> NewUuidGenerator();
// Keys its HMAC with the text of /etc/machine-id (else /var/lib/dbus/machine-id).
std::shared_ptr<domain::system::IMachineID> NewMachineID();
// The same, keyed with a given machine identity (for tests and other platforms).
std::shared_ptr<domain::system::IMachineID> NewMachineIDFromText(std::string machineIdentity);
std::shared_ptr<domain::system::IRandomGenerator> NewRandomGenerator();
// Hands every event to the sink without waiting for listeners.
std::shared_ptr<domain::system::IEventEmitter> NewEventEmitter(
    std::shared_ptr<domain::system::IEventSink> sink);

}  // namespace zelk::infrastructure::system
