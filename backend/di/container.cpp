/*
 * Looks up a type's registration from this scope up through its parents, and builds the instance
 * on the first request, keeping it in the entry so that later requests from that scope or its
 * children share it.
 */
#include "backend/di/container.h"

namespace zelk::di {

std::shared_ptr<Scope> Scope::NewRoot() { return std::shared_ptr<Scope>(new Scope("", nullptr)); }

std::shared_ptr<Scope> Scope::NewChild(std::string name) {
  return std::shared_ptr<Scope>(new Scope(std::move(name), shared_from_this()));
}

Result<std::shared_ptr<void>> Scope::resolve(std::type_index type, const char* typeName) {
  // The registry lock is held only while the entry is looked up. The entry's own lock then makes
  // concurrent first requests wait for a single construction.
  for (Scope* scope = this; scope != nullptr; scope = scope->parent_.get()) {
    Entry* entry = nullptr;
    {
      std::lock_guard lock(scope->registrationsMutex_);
      auto found = scope->entries_.find(type);
      if (found != scope->entries_.end()) entry = found->second.get();
    }
    if (!entry) continue;
    std::lock_guard lock(entry->mutex);
    if (!entry->instance) {
      // The factory is given the scope that holds the registration, not the one asking. Its
      // dependencies therefore resolve from there upward and never from a child.
      entry->instance =
          ZELK_TRY_WRAP(entry->factory(*scope), "failed to create " + entry->displayName);
    }
    return entry->instance;
  }
  return Fail(std::string("no registration for ") + typeName);
}

}  // namespace zelk::di
